## What one call of each block costs the host, on the standard workload
## (see chain_host.m): wall time, minor page faults and the pages of the
## result it returns, call by call from the first call in a fresh process.
## Faults are read from /proc/self/stat (field 10, minor faults) around each
## call; the result's pages are its data (bytes / 4096).
##
## Usage, from the repository root:
##   octave-cli bench/host_faults.m build/mex [calls]

1;

function f = minflt ()
  t = fileread ("/proc/self/stat");
  t = t(find (t == ")", 1, "last") + 2:end);   # after the command name
  v = sscanf (t, "%s", 1);                       # state
  n = sscanf (t(numel (v) + 2:end), "%d");
  f = n(7);                                      # field 10 of the whole line
endfunction

function b = data_bytes (v)
  if (isstruct (v))
    b = 0;
    for f = fieldnames (v)'
      b += data_bytes (v.(f{1}));
    endfor
  else
    w = whos ("v");
    b = w.bytes;
  endif
endfunction

args = argv ();
if (numel (args) < 1)
  error ("usage: octave-cli bench/host_faults.m <mex directory> [calls]");
endif
addpath (regexprep (make_absolute_filename (args{1}), "[\\/]+$", ""));
calls = 6;
if (numel (args) >= 2)
  calls = str2double (args{2});
endif

vm = struct ("modointer", "long", "M", 1, "N_tlc", 0, "N_fixa", 9, "codLength", 9, ...
             "nFrames", 1, "seed", 1);
vs = struct ("rolloffFactor", 0.35, "pulseDelay", 6, "oversamplingFactor", 5);
vw = struct ("model", "ruim", "EsNodB", 10, "seed", 2);

## The chain's inputs, each block's first call among them (the process is fresh).
blocks = {"hfwModeSetup", "hfwSender", "hfwPulseShaper", "hfwFadingSim", "hfwMatchShaper", ...
          "hfwFrameLock", "hfwTimingPick", "hfwDataExtract", "hfwBitRecover", "hfwUnshuffle"};
m = hfwModeSetup (vm);
tx = hfwSender (m, 1, vm.seed);
sh = hfwPulseShaper (tx.MultiplexOut, vs);
ch = hfwFadingSim (sh.out, vw, vs);
mf = hfwMatchShaper (ch.AwgnOut, vs);
st = hfwFrameLock (mf.out, m, vs);
tp = hfwTimingPick (mf.out, st, vs);
dx = hfwDataExtract (tp.out, m);
dm = hfwBitRecover (dx.out, m);
calls_of = {@() hfwModeSetup (vm), @() hfwSender (m, 1, vm.seed), @() hfwPulseShaper (tx.MultiplexOut, vs), ...
            @() hfwFadingSim (sh.out, vw, vs), @() hfwMatchShaper (ch.AwgnOut, vs), ...
            @() hfwFrameLock (mf.out, m, vs), @() hfwTimingPick (mf.out, st, vs), ...
            @() hfwDataExtract (tp.out, m), @() hfwBitRecover (dx.out, m), ...
            @() hfwUnshuffle (dm.DemapOut, m)};

printf ("%-16s %12s   %-34s %s\n", "block", "result pages", "faults per call, call 1 ..", "ms per call, call 1 ..");
for k = 1:numel (blocks)
  t = zeros (1, calls);
  f = zeros (1, calls);
  for c = 1:calls
    f0 = minflt ();
    tic;
    out = calls_of{k} ();
    t(c) = toc;
    f(c) = minflt () - f0;
    pages = data_bytes (out) / 4096;
    clear out
  endfor
  printf ("%-16s %12.0f   %-34s %s\n", blocks{k}, pages, sprintf ("%d ", f), sprintf ("%.1f ", 1e3 * t));
endfor
printf ("(minor page faults during each call, the result's own pages included)\n");
