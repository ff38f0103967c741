function v = hfw_fuzz_mutate(v, depth)
  % One random mutation of a value: a replacement from a pool of hostile values,
  % a change of shape, class or complexity, non-finite entries, or (for records)
  % a missing, extra, reordered or mutated field.
  if nargin < 2, depth = 0; end
  pool = {[], zeros(0, 1), zeros(1, 0), 0, -1, 0.5, NaN, Inf, -Inf, 1e10, 2^31, 2^31 - 1, ...
          -2^31, realmax, eps, int8(1), uint16(7), int32(-5), single(1.5), true, false, ...
          'abc', '', 'short', 'ruim', {}, {1}, struct(), struct('a', {1, 2}), @sin, ...
          sparse(1), sparse([1; 0; 2]), 1 + 2i, complex(1, 0), ones(2, 2), ones(2, 2, 2), ...
          complex(ones(3, 1), 1), rand(5, 1), zeros(3, 0, 2), ...
          repmat('x', 1, 60), char([200 201 202])};
  if isstruct(v) && isscalar(v) && numfields(v) > 0 && depth < 3 && rand() < 0.7
    f = fieldnames(v);
    switch randi(5)
      case 1  % drop a field
        v = rmfield(v, f{randi(numel(f))});
      case 2  % add a field
        v.(sprintf('extra%d', randi(9))) = pool{randi(numel(pool))};
      case 3  % reorder
        v = orderfields(v, randperm(numel(f)));
      case 4  % struct array
        v = [v v];
      otherwise  % mutate one field
        k = f{randi(numel(f))};
        v.(k) = hfw_fuzz_mutate(v.(k), depth + 1);
    end
    return;
  end
  if isnumeric(v) && ! isempty(v) && rand() < 0.6
    switch randi(8)
      case 1, v = reshape(v, size(v, 2), []);
      case 2, v = v(1:randi(numel(v)));
      case 3, v(randi(numel(v))) = NaN;
      case 4, v(randi(numel(v))) = Inf;
      case 5
        if iscomplex(v), v = real(v); else, v = complex(v, 0); end
      case 6, v = cat(1, v, v);
      case 7, v = -v;
      otherwise, v = v * (10 ^ randi([-3 6]));
    end
    return;
  end
  v = pool{randi(numel(pool))};
end
