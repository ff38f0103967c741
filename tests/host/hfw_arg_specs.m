function [specs, valid] = hfw_arg_specs()
  % What every deliverable accepts, argument by argument and field by field,
  % and one valid argument list per deliverable (from a small chain).
  %   specs.(name) = cell of argument specs {argname, rule}; a rule is
  %   'rscalar', 'cscalar', 'rcol', 'ccol', 'rcol256', 'ccol256', 'rcol16',
  %   'rrow2', 'char20', 'char50', 'rmat' (a real matrix), or a struct of
  %   field rules (a record).
  varmilstd = struct('modointer', 'char20', 'M', 'rscalar', 'N_tlc', 'rscalar', ...
                     'N_fixa', 'rscalar', 'codLength', 'rscalar', 'nFrames', 'rscalar', 'seed', 'rscalar');
  milstd = struct('symbolRate', 'rscalar', 'bitsToSym', 'rscalar', 'mapper', 'rcol256', ...
                  'demapper', 'rcol256', 'constellation', 'ccol256', 'dataFramesPerInter', 'rscalar', ...
                  'interLength', 'rscalar', 'inputBitsPerInter', 'rscalar', 'interIncrement', 'rscalar', ...
                  'codeRate', 'rscalar', 'codLength', 'rscalar', 'genPolinomials', 'rrow2', ...
                  'puncturingMask', 'rcol16', 'repFactor', 'rscalar', 'dataLength', 'rscalar', ...
                  'probeLength', 'rscalar', 'scrambler', 'rcol', 'preambleFrame', 'ccol', ...
                  'preambleLength', 'rscalar', 'probeFrame', 'ccol', 'probeShiftFrame', 'ccol', ...
                  'interTable', 'rcol');
  varShapping = struct('rolloffFactor', 'rscalar', 'pulseDelay', 'rscalar', 'oversamplingFactor', 'rscalar');
  varWatterson = struct('model', 'char50', 'EsNodB', 'rscalar', 'seed', 'rscalar');
  varHF = struct('profile', 'char50', 'paths', 'rmat', 'symbolRate', 'rscalar', 'EsNodB', 'rscalar', ...
                 'frequencyOffset', 'rscalar', 'seed', 'rscalar');
  specs = struct();
  specs.hfwModeSetup = {{'varmilstd', varmilstd}};
  specs.hfwSender = {{'milstd', milstd}, {'nframe', 'rscalar'}, {'seed', 'rscalar'}};
  specs.hfwPulseShaper = {{'ShappingIn', 'ccol'}, {'varShapping', varShapping}};
  specs.hfwMatchShaper = {{'MatchedFilterIn', 'ccol'}, {'varShapping', varShapping}};
  specs.hfwFadingSim = {{'WattersonIn', 'ccol'}, {'varWatterson', varWatterson}, {'varShapping', varShapping}};
  specs.hfwTimingPick = {{'SyncSymbolIn', 'ccol'}, {'FrameStartSample', 'rscalar'}, {'varShapping', varShapping}};
  specs.hfwFrameLock = {{'SincroFrameIn', 'ccol'}, {'milstd', milstd}, {'varShapping', varShapping}};
  specs.hfwDataExtract = {{'DemultiplexIn', 'ccol'}, {'milstd', milstd}};
  specs.hfwBitRecover = {{'DemodulatorIn', 'ccol'}, {'milstd', milstd}};
  specs.hfwUnshuffle = {{'DeinterleaverIn', 'rcol'}, {'milstd', milstd}};
  % varReceiver's fields are all optional (a missing one takes its default);
  % its genie fields taps and delays are tested in test_hfwReceiver.m.
  varReceiver = struct('mode', 'char20', 'iterations', 'rscalar', 'pruneDb', 'rscalar', 'channelSymbolRate', 'rscalar');
  specs.hfwEqualize = {{'rx', 'ccol'}, {'frameStart', 'rscalar'}, {'milstd', milstd}, {'varShapping', varShapping}, ...
                       {'varReceiver', varReceiver}};
  specs.hfwSoftDemap = {{'symbols', 'ccol'}, {'noiseVar', 'rcol'}, {'milstd', milstd}};
  specs.hfwHFChannel = {{'x', 'ccol'}, {'varHF', varHF}, {'varShapping', varShapping}};
  specs.hfwDecode = {{'llr', 'rcol'}, {'milstd', milstd}};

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
                       struct('mode', 'coherent', 'iterations', 1, 'pruneDb', 30, 'channelSymbolRate', 0)};
  valid.hfwSoftDemap = {dx.out, 0.1 * ones(size(dx.out)), m};
  vh = struct('profile', 'custom', 'paths', [0 -1 1 0; 0.0005 -4 0.5 1], 'symbolRate', 2400, ...
              'EsNodB', 20, 'frequencyOffset', 0, 'seed', 5);
  valid.hfwHFChannel = {sh.out(1:200), vh, vs};
  valid.hfwDecode = {1 - 2 * tx.CodOutInterIn, m};
end
