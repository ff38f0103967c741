## Writes what every block returns in Octave, with its arguments, to a MAT
## file that tests/python/test_blocks.py replays through the Python module.
##   octave-cli octave_blocks.m <MEX folder> <tests/host folder> <out.mat> <workload>
## Workload "valid": each block's valid argument list (hfw_arg_specs.m, small).
## Workload "standard": the benchmarks' standard workload ("long", codLength 9,
## N_fixa 9, nframe 1, rolloffFactor 0.35, pulseDelay 6, oversamplingFactor 5,
## channel "ruim" at Es/N0 10 dB) through the whole chain, both receivers.
1;
args = argv ();
addpath (args{1});
addpath (args{2});
out = args{3};
workload = args{4};

calls = struct ();
if (strcmp (workload, "valid"))
  [~, valid] = hfw_arg_specs ();
  for name = fieldnames (valid)'
    in = valid.(name{1});
    calls.(name{1}) = struct ("in", {in}, "out", feval (name{1}, in{:}));
  endfor
else
  vm = struct ("modointer", "long", "M", 1, "N_tlc", 0, "N_fixa", 9, "codLength", 9, "nFrames", 1, "seed", 7);
  vs = struct ("rolloffFactor", 0.35, "pulseDelay", 6, "oversamplingFactor", 5);
  vw = struct ("model", "ruim", "EsNodB", 10, "seed", 11);
  function r = run (name, varargin)
    r = struct ("in", {varargin}, "out", feval (name, varargin{:}));
  endfunction
  calls.hfwModeSetup = run ("hfwModeSetup", vm);
  m = calls.hfwModeSetup.out;
  calls.hfwSender = run ("hfwSender", m, 1, 5);
  tx = calls.hfwSender.out;
  calls.hfwPulseShaper = run ("hfwPulseShaper", tx.MultiplexOut, vs);
  calls.hfwFadingSim = run ("hfwFadingSim", calls.hfwPulseShaper.out.out, vw, vs);
  vh = struct ("profile", "custom", "paths", [0 -1 1 0; 0.0005 -4 0.5 1], "symbolRate", 19200, ...
               "EsNodB", 10, "frequencyOffset", 0, "seed", 5);
  calls.hfwHFChannel = run ("hfwHFChannel", calls.hfwPulseShaper.out.out, vh, vs);
  calls.hfwMatchShaper = run ("hfwMatchShaper", calls.hfwFadingSim.out.AwgnOut, vs);
  mf = calls.hfwMatchShaper.out.out;
  calls.hfwFrameLock = run ("hfwFrameLock", mf, m, vs);
  start = calls.hfwFrameLock.out;
  calls.hfwTimingPick = run ("hfwTimingPick", mf, start, vs);
  calls.hfwDataExtract = run ("hfwDataExtract", calls.hfwTimingPick.out.out, m);
  calls.hfwBitRecover = run ("hfwBitRecover", calls.hfwDataExtract.out.out, m);
  calls.hfwUnshuffle = run ("hfwUnshuffle", calls.hfwBitRecover.out.DemapOut, m);
  calls.hfwEqualize = run ("hfwEqualize", mf, start, m, vs, struct ("mode", "coherent"));
  eq = calls.hfwEqualize.out;
  calls.hfwSoftDemap = run ("hfwSoftDemap", eq.out, eq.noiseVar, m);
  calls.hfwDecode = run ("hfwDecode", calls.hfwSoftDemap.out.llr, m);
endif
save ("-v7", out, "calls");
