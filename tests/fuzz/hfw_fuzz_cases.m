function [names, makers] = hfw_fuzz_cases()
  % Valid argument lists for every deliverable (those of the bad-input
  % matrix, built from one small chain): makers{k}() returns a cell of valid
  % arguments for names{k}.
  [~, valid] = hfw_arg_specs();
  names = {'hfwModeSetup', 'hfwSender', 'hfwPulseShaper', 'hfwMatchShaper', 'hfwFadingSim', ...
           'hfwTimingPick', 'hfwFrameLock', 'hfwDataExtract', 'hfwBitRecover', 'hfwUnshuffle', ...
           'hfwHFChannel', 'hfwDecode', 'hfwEqualize', 'hfwSoftDemap'};
  makers = cell(numel(names), 1);
  for k = 1:numel(names)
    args = valid.(names{k});
    makers{k} = @() args;
  end
end
