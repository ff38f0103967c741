function [names, makers] = hfw_fuzz_cases()
  % Valid argument lists for every deliverable (those of the bad-input
  % matrix, built from one small chain): makers{k}() returns a cell of valid
  % arguments for names{k}.
  [~, valid] = hfw_arg_specs();
  % hfwLink and hfwSweep run whole links (a mutated plan may ask for
  % millions); their reading of named values is fuzzed natively
  % (fuzz_blocks.cpp) and checked in the bad-input matrix.
  valid = rmfield(valid, {'hfwLink', 'hfwSweep'});
  names = fieldnames(valid)';
  makers = cell(numel(names), 1);
  for k = 1:numel(names)
    args = valid.(names{k});
    makers{k} = @() args;
  end
end
