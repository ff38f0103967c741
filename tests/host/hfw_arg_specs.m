function [specs, valid] = hfw_arg_specs()
  % What every deliverable accepts, argument by argument and field by field,
  % and one valid argument list per deliverable (from a small chain).
  %   specs.(name) = cell of argument specs {argname, rule}, written at build
  %   time from the blocks' signature rows (hfw_block_signatures.m in the MEX
  %   folder; see there for the rules).
  specs = hfw_block_signatures();
  % varReceiver's fields are all optional (a missing one takes its default);
  % its genie fields taps and delays (a real matrix taken as complex, a row or
  % a column) and its priors priorMean and priorVar (a pair, one value per
  % data symbol or none) are tested in test_hfwReceiver.m.
  specs.hfwEqualize{5}{2} = rmfield(specs.hfwEqualize{5}{2}, {'taps', 'delays', 'priorMean', 'priorVar'});

  vm = struct('modointer', 'ultrashort', 'M', 1, 'N_tlc', 0, 'N_fixa', 1, ...
              'codLength', 7, 'nFrames', 1, 'seed', 3);
  m = hfwModeSetup(vm);
  vs = struct('rolloffFactor', 0.35, 'pulseDelay', 2, 'oversamplingFactor', 2);
  vw = struct('model', 'muito_ruim', 'EsNodB', 20, 'seed', 5);
  tx = hfwSender(m, 1, 1);
  sh = hfwPulseShaper(tx.MultiplexOut, vs);
  mf = hfwMatchShaper(sh.out, vs);
  start = 2 * vs.pulseDelay * vs.oversamplingFactor + 1;
  tp = hfwTimingPick(mf.out, start, vs);
  dx = hfwDataExtract(tp.out, m);
  dm = hfwBitRecover(dx.out, m);
  valid = struct();
  valid.hfwModeSetup = {vm};
  valid.hfwWaveformSetup = {vm, 8};
  valid.hfwSender = {m, 1, 1};
  valid.hfwPulseShaper = {tx.MultiplexOut(1:200), vs};
  valid.hfwMatchShaper = {sh.out(1:200), vs};
  valid.hfwFadingSim = {sh.out(1:200), vw, vs};
  valid.hfwTimingPick = {mf.out, start, vs};
  valid.hfwFrameLock = {mf.out, m, vs};
  valid.hfwDataExtract = {tp.out, m};
  valid.hfwBitRecover = {dx.out, m};
  valid.hfwUnshuffle = {dm.DemapOut, m};
  valid.hfwEqualize = {mf.out, start, m, vs, ...
                       struct('mode', 'coherent', 'iterations', 1, 'pruneDb', 30, 'channelSymbolRate', 0, 'track', 0)};
  valid.hfwSoftDemap = {dx.out, 0.1 * ones(size(dx.out)), m};
  vh = struct('profile', 'custom', 'paths', [0 -1 1 0; 0.0005 -4 0.5 1], 'symbolRate', 2400, ...
              'EsNodB', 20, 'frequencyOffset', 0, 'seed', 5);
  valid.hfwHFChannel = {sh.out(1:200), vh, vs};
  valid.hfwDecode = {1 - 2 * tx.CodOutInterIn, m};
  valid.hfwAcquire = {mf.out, vs, struct('symbolRate', 19200, 'searchHz', 75, 'N_fixa', 9)};
  % The configuration, the link and the sweep: small ones (their named values are tested in
  % test_toolbox.m and test_chain.m).
  valid.hfwConfig = {struct('channel', 'poor', 'EsNodB', 14)};
  valid.hfwLink = {struct('modointer', 'ultrashort', 'channel', 'none'), 0};
  valid.hfwSweep = {struct('channels', {{'none'}}, 'EsNodB', 10, 'links', 1, 'modointer', 'ultrashort')};
  % The threshold reader: two points of one curve crossing the target (its
  % rule is tested in test_threshold.m).
  valid.hfwThreshold = {struct('channel', {{'a'; 'a'}}, 'SNRdB', [1; 2], 'decodedBer', [1e-4; 1e-6], ...
                               'decodedBerLow', [1e-5; 0], 'decodedBerHigh', [1e-3; 1e-5]), ...
                        struct('target', 1e-5, 'axis', 'SNRdB')};
end
