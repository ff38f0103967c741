function [names, makers, bounds] = hfw_fuzz_cases()
  % Valid argument lists for every deliverable (those of the bad-input
  % matrix, built from one small chain): makers{k}() returns a cell of valid
  % arguments for names{k}; bounds{k}(args), applied after the mutations,
  % keeps a call affordable.
  [~, valid] = hfw_arg_specs();
  names = fieldnames(valid)';
  makers = cell(numel(names), 1);
  bounds = cell(numel(names), 1);
  for k = 1:numel(names)
    args = valid.(names{k});
    makers{k} = @() args;
    bounds{k} = @(a) a;
  end
  % hfwLink and hfwSweep run whole links: a mutation may ask for a valid
  % link of minutes or a sweep of millions of links, a legitimate call
  % beyond the campaign's time. Their fields that set the amount of work are
  % held to a few blocks and links; every other value reaches the checks
  % as mutated.
  costly = struct('nframe', 2, 'oversamplingFactor', 8, 'pulseDelay', 8, 'turbo', 1, ...
                  'startDelay', 0.2, 'startDelayRange', 0.2, 'tailSeconds', 0.2, ...
                  'links', 2, 'minLinks', 2, 'fadingMinLinks', 2, 'minSeconds', 0.5, 'threads', 2);
  for k = find(ismember(names, {'hfwLink', 'hfwSweep'}))
    bounds{k} = @(a) bound_work(a, costly);
  end
end

function args = bound_work(args, costly)
  if isempty(args) || ! isstruct(args{1}) || ! isscalar(args{1})
    return;
  end
  s = args{1};
  for f = fieldnames(s)'
    v = s.(f{1});
    if isfield(costly, f{1}) && isnumeric(v) && isreal(v) && ! issparse(v)
      v(v > costly.(f{1})) = costly.(f{1});
    elseif any(strcmp(f{1}, {'EsNodB', 'SNRdB', 'EbNodB', 'channels'})) && numel(v) > 3
      v = v(1:3);   % a few points
    end
    s.(f{1}) = v;
  end
  args{1} = s;
end
