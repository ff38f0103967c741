function rows = hfw_bad_inputs()
  % Runs the bad-input matrix: for every deliverable, every argument and every
  % field of every record argument, values of the wrong class, complexity or
  % shape, missing/extra/reordered fields, non-finite values and sizes past the
  % limits. Returns one row per case:
  %   {deliverable, argument, field, case, outcome, identifier, message}
  % with outcome 'import-error', 'error' or 'success'.
  [specs, valid] = hfw_arg_specs();
  rows = {};
  names = fieldnames(specs);
  for d = 1:numel(names)
    fn = names{d};
    args = specs.(fn);
    for a = 1:numel(args)
      argname = args{a}{1};
      rule = args{a}{2};
      base = valid.(fn){a};
      if isstruct(rule)
        for c = record_cases(base)
          rows(end+1, :) = run_case(fn, valid.(fn), a, c{1}{2}, argname, '', c{1}{1});
        end
        fields = fieldnames(rule);
        for f = 1:numel(fields)
          for c = value_cases(base.(fields{f}), rule.(fields{f}))
            rec = base;
            rec.(fields{f}) = c{1}{2};
            rows(end+1, :) = run_case(fn, valid.(fn), a, rec, argname, fields{f}, c{1}{1});
          end
        end
      else
        for c = value_cases(base, rule)
          rows(end+1, :) = run_case(fn, valid.(fn), a, c{1}{2}, argname, '', c{1}{1});
        end
      end
    end
  end
end

function row = run_case(fn, args, a, value, argname, field, label)
  args{a} = value;
  try
    feval(fn, args{:});
    row = {fn, argname, field, label, 'success', '', ''};
  catch err
    outcome = 'error';
    if strncmp(err.identifier, 'hfw:import:', 11)
      outcome = 'import-error';
    end
    row = {fn, argname, field, label, outcome, err.identifier, err.message};
  end
end

function c = record_cases(base)
  f = fieldnames(base);
  c = {{'missing field', rmfield(base, f{end})}, ...
       {'extra field', setfield(base, 'extraField', 1)}, ...
       {'fields in another order', orderfields(base, numel(f):-1:1)}, ...
       {'struct array', [base base]}, ...
       {'empty struct', repmat(base, 0, 1)}, ...
       {'cell', {base}}, ...
       {'double', 1}};
end

function c = value_cases(x, rule)
  % Every wrong class, complexity and shape, plus non-finite and large values.
  if strcmp(rule, 'named')
    % A struct of named values: anything but a 1-by-1 struct is refused at
    % import; a name the block does not know, or a value of the wrong kind,
    % by the block's own checks.
    c = {{'single', single(1)}, {'logical', true}, {'char', 'abc'}, {'cell', {x}}, ...
         {'function handle', @sin}, {'struct array', [x x]}, {'empty struct', repmat(x, 0, 1)}, ...
         {'double', 1}, {'unknown name', setfield(x, 'noSuchName', 1)}, ...
         {'cell value', setfield(x, 'modointer', {1})}, {'complex value', setfield(x, 'M', 1i)}, ...
         {'NaN value', setfield(x, 'M', NaN)}};
    return;
  end
  c = {{'single', single(x)}, {'int32', int32(real(x))}, {'uint8', uint8(real(x))}, ...
       {'logical', true(size(x))}, {'char', 'abc'}, {'cell', {x}}, {'function handle', @sin}, ...
       {'struct array', struct('a', {1, 2})}, {'sparse', sparse(double(real(x(:))))}, ...
       {'empty 0x0', []}, {'empty 0x1', zeros(0, 1)}, {'empty 1x0', zeros(1, 0)}, ...
       {'empty 0x0x2', zeros(0, 0, 2)}, {'matrix', repmat(x(:), 1, 2)}, {'N-d', cat(3, x, x)}};
  if strncmp(rule, 'char', 4)
    c(cellfun(@(e) strcmp(e{1}, 'char'), c)) = [];  % a char row is the right class here
    c{end+1} = {'double', 5};
    c{end+1} = {'char matrix', ['ab'; 'cd']};
    c{end+1} = {'too long', repmat('x', 1, 60)};
    return;
  end
  if strcmp(rule, 'rmat')
    % Any real matrix is of the right kind; its size is the block's to check.
    c(cellfun(@(e) strcmp(e{1}, 'matrix'), c)) = [];
    c{end+1} = {'complex for real', complex(x, 1)};
    c{end+1} = {'too many columns', [x x]};
  elseif rule(1) == 'c'
    c{end+1} = {'real for complex', real(x)};
  else
    c{end+1} = {'complex for real', complex(x, 1)};
  end
  if ! isempty(regexp(rule, '^[rc]col', 'once'))
    c{end+1} = {'row for column', x(:).'};
    c{end+1} = {'too long', repmat(x(:), 300, 1)};
  elseif ! isempty(regexp(rule, '^[rc]row', 'once'))
    c{end+1} = {'column for row', x(:)};
    c{end+1} = {'too long', [x x]};
  end
  for v = {NaN, Inf, -Inf}
    y = x;
    y(1) = v{1};
    c{end+1} = {sprintf('%g first element', v{1}), y};
  end
  if strcmp(rule, 'rscalar')
    c{end+1} = {'2^31', 2^31};
    c{end+1} = {'1e15', 1e15};
    c{end+1} = {'negative', -3};
    c{end+1} = {'fraction', 0.5};
  end
end
