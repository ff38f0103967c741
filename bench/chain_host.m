## The whole chain through the ten MEX blocks, side by side in the same run
## with a plain, vectorised M-code implementation of the same ten blocks
## (bench/mcode/), on the standard workload:
##   "long" interleaver, codLength 9, N_fixa 9, M 1, N_tlc 0, nframe 1
##   (64 data blocks, about 161 500 symbols); rolloffFactor 0.35, pulseDelay 6,
##   oversamplingFactor 5 (about 808 000 samples); channel "ruim", Es/N0 10 dB.
##
## Every M-code block is first checked against its MEX twin on the same input:
## equal where the arithmetic is the same, within a stated tolerance where the
## M-code sums in another order (conv, the n-by-20 matrix product of the tap
## processes) or evaluates the probe symbols from their rule. Then each block is
## timed on the input the chain hands it (median of the repetitions, MEX and
## M-code calls alternating), the whole chain end to end likewise, and the peak
## memory of one call of each (rise of the process's resident high-water mark).
##
## Usage, from the repository root:
##   octave-cli bench/chain_host.m build/mex [repetitions]

1;

function v = proc_status (key)
  t = fileread ("/proc/self/status");
  i = strfind (t, [key ":"]);
  v = sscanf (t(i + numel (key) + 1:end), "%d", 1);   # kB
endfunction

## Peak resident memory (MB) that one call adds on top of what the process held.
function mb = peak_of (f)
  fid = fopen ("/proc/self/clear_refs", "w");
  if (fid < 0)
    mb = NaN;
    return;
  endif
  fprintf (fid, "5");                                  # reset the high-water mark
  fclose (fid);
  base = proc_status ("VmRSS");
  out = f ();                                           # keep the result alive until measured
  mb = (proc_status ("VmHWM") - base) / 1024;
endfunction

## Largest difference of two values, relative to the largest magnitude (0 when
## equal); structs field by field.
function d = rel_diff (a, b)
  if (isstruct (a))
    d = 0;
    for f = fieldnames (a)'
      d = max (d, rel_diff (a.(f{1}), b.(f{1})));
    endfor
  elseif (! isequal (size (a), size (b)))
    d = Inf;
  elseif (isequal (a, b))
    d = 0;
  else
    d = max (abs (a(:) - b(:))) / max (1, max (abs (a(:))));
  endif
endfunction

function out = run_chain (mex, vm, vs, vw)
  ## One chain end to end through each implementation's blocks.
  if (mex)
    m = hfwModeSetup (vm);
    tx = hfwSender (m, 1, vm.seed);
    sh = hfwPulseShaper (tx.MultiplexOut, vs);
    ch = hfwFadingSim (sh.out, vw, vs);
    mf = hfwMatchShaper (ch.AwgnOut, vs);
    st = hfwFrameLock (mf.out, m, vs);
    tp = hfwTimingPick (mf.out, st, vs);
    dx = hfwDataExtract (tp.out, m);
    dm = hfwBitRecover (dx.out, m);
    un = hfwUnshuffle (dm.DemapOut, m);
  else
    m = mode_setup_m (vm);
    tx = sender_m (m, 1, vm.seed);
    sh = pulse_shaper_m (tx.MultiplexOut, vs);
    ch = fading_sim_m (sh.out, vw, vs);
    mf = match_shaper_m (ch.AwgnOut, vs);
    st = frame_lock_m (mf.out, m, vs);
    tp = timing_pick_m (mf.out, st, vs);
    dx = data_extract_m (tp.out, m);
    dm = bit_recover_m (dx.out, m);
    un = unshuffle_m (dm.DemapOut, m);
  endif
  out = struct ("start", st, "bits", dm.DemapOut, "coded", un.out, "samples", numel (sh.out));
endfunction

args = argv ();
if (numel (args) < 1)
  error ("usage: octave-cli bench/chain_host.m <mex directory> [repetitions]");
endif
addpath (args{1});
here = fileparts (mfilename ("fullpath"));
addpath (fullfile (here, "mcode"));
reps = 5;
if (numel (args) >= 2)
  reps = str2double (args{2});
endif

vm = struct ("modointer", "long", "M", 1, "N_tlc", 0, "N_fixa", 9, "codLength", 9, ...
             "nFrames", 1, "seed", 1);
vs = struct ("rolloffFactor", 0.35, "pulseDelay", 6, "oversamplingFactor", 5);
vw = struct ("model", "ruim", "EsNodB", 10, "seed", 2);

## The chain's inputs to every block, from the MEX chain.
m = hfwModeSetup (vm);
tx = hfwSender (m, 1, vm.seed);
sh = hfwPulseShaper (tx.MultiplexOut, vs);
ch = hfwFadingSim (sh.out, vw, vs);
mf = hfwMatchShaper (ch.AwgnOut, vs);
st = hfwFrameLock (mf.out, m, vs);
tp = hfwTimingPick (mf.out, st, vs);
dx = hfwDataExtract (tp.out, m);
dm = hfwBitRecover (dx.out, m);
un = hfwUnshuffle (dm.DemapOut, m);

## name, MEX call, M-code call, tolerance (0: must be equal), why a tolerance
blocks = {
  "hfwModeSetup",   @() hfwModeSetup (vm),               @() mode_setup_m (vm),               1e-13, "probes from the Frank rule";
  "hfwSender",      @() hfwSender (m, 1, vm.seed),       @() sender_m (m, 1, vm.seed),        0,     "";
  "hfwPulseShaper", @() hfwPulseShaper (tx.MultiplexOut, vs), @() pulse_shaper_m (tx.MultiplexOut, vs), 1e-14, "conv sums in another order";
  "hfwFadingSim",   @() hfwFadingSim (sh.out, vw, vs),   @() fading_sim_m (sh.out, vw, vs),   1e-14, "n-by-20 matrix product";
  "hfwMatchShaper", @() hfwMatchShaper (ch.AwgnOut, vs), @() match_shaper_m (ch.AwgnOut, vs), 1e-14, "conv sums in another order";
  "hfwFrameLock",   @() hfwFrameLock (mf.out, m, vs),    @() frame_lock_m (mf.out, m, vs),    0,     "";
  "hfwTimingPick",  @() hfwTimingPick (mf.out, st, vs),  @() timing_pick_m (mf.out, st, vs),  0,     "";
  "hfwDataExtract", @() hfwDataExtract (tp.out, m),      @() data_extract_m (tp.out, m),      0,     "";
  "hfwBitRecover",  @() hfwBitRecover (dx.out, m),       @() bit_recover_m (dx.out, m),       0,     "";
  "hfwUnshuffle",   @() hfwUnshuffle (dm.DemapOut, m),   @() unshuffle_m (dm.DemapOut, m),    0,     "";
};
nb = rows (blocks);

printf ("standard workload: %d symbols, %d samples, channel %s at %g dB; %d repetitions\n", ...
        numel (tx.MultiplexOut), numel (sh.out), vw.model, vw.EsNodB, reps);

## ---- same outputs ----
printf ("\nM-code against MEX, same inputs:\n");
for k = 1:nb
  d = rel_diff (blocks{k, 2} (), blocks{k, 3} ());
  if (d > blocks{k, 4})
    error ("chain_host: %s: M-code differs from the MEX block (relative %g, allowed %g)", ...
           blocks{k, 1}, d, blocks{k, 4});
  endif
  if (blocks{k, 4} == 0)
    printf ("  %-15s equal\n", blocks{k, 1});
  else
    printf ("  %-15s max difference %.1e of the largest magnitude (allowed %.0e: %s)\n", ...
            blocks{k, 1}, d, blocks{k, 4}, blocks{k, 5});
  endif
endfor
a = run_chain (true, vm, vs, vw);
b = run_chain (false, vm, vs, vw);
if (! isequal (a, b))
  error ("chain_host: the two chains end differently");
endif
printf ("  whole chain      equal frame start (%d), bits and coded bits\n", a.start);

## ---- time ----
tm = zeros (reps, nb);
tc = zeros (reps, nb);
for r = 1:reps
  for k = 1:nb
    tic; out = blocks{k, 2} (); tm(r, k) = toc;
    tic; out = blocks{k, 3} (); tc(r, k) = toc;
  endfor
endfor
chain_mex = zeros (reps, 1);
chain_m = zeros (reps, 1);
for r = 1:reps
  tic; run_chain (true, vm, vs, vw); chain_mex(r) = toc;
  tic; run_chain (false, vm, vs, vw); chain_m(r) = toc;
endfor

## ---- memory ----
mem_mex = zeros (1, nb);
mem_m = zeros (1, nb);
for k = 1:nb
  mem_mex(k) = peak_of (blocks{k, 2});
  mem_m(k) = peak_of (blocks{k, 3});
endfor
chain_mem_mex = peak_of (@() run_chain (true, vm, vs, vw));
chain_mem_m = peak_of (@() run_chain (false, vm, vs, vw));

mt = median (tm, 1);
mc = median (tc, 1);
printf ("\n%-16s %10s %12s %8s %12s %14s\n", "block", "MEX ms", "M-code ms", "ratio", "MEX peak MB", "M-code peak MB");
for k = 1:nb
  printf ("%-16s %10.2f %12.2f %8.1f %12.1f %14.1f\n", blocks{k, 1}, 1e3 * mt(k), 1e3 * mc(k), ...
          mc(k) / mt(k), mem_mex(k), mem_m(k));
endfor
printf ("%-16s %10.2f %12.2f %8.1f\n", "sum of blocks", 1e3 * sum (mt), 1e3 * sum (mc), sum (mc) / sum (mt));
printf ("%-16s %10.2f %12.2f %8.1f %12.1f %14.1f\n", "chain", 1e3 * median (chain_mex), ...
        1e3 * median (chain_m), median (chain_m) / median (chain_mex), chain_mem_mex, chain_mem_m);
printf ("MEX chain: %.2f million samples/s\n", a.samples / median (chain_mex) / 1e6);
printf ("(medians of %d; peak MB: rise of the resident high-water mark during one call, results included)\n", reps);
