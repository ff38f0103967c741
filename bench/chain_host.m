## The whole chain through the ten MEX blocks, side by side in the same run
## with a plain, vectorised M-code implementation of the same ten blocks
## (bench/mcode/), on the standard workload:
##   "long" interleaver, codLength 9, N_fixa 9, M 1, N_tlc 0, nframe 1
##   (64 data blocks, about 161 500 symbols); rolloffFactor 0.35, pulseDelay 6,
##   oversamplingFactor 5 (about 808 000 samples); channel "ruim", Es/N0 10 dB.
##
## Every M-code block is first checked against its MEX twin on the same input:
## equal where the arithmetic is the same, within a stated tolerance where the
## M-code sums in another order (conv, the matrix products of the tap
## processes) or evaluates the probe symbols from their rule. Then each block is
## timed on the input the chain hands it (median of the repetitions, MEX and
## M-code calls alternating), the whole chain end to end likewise, and the peak
## memory of one call of each (in a fresh process).
##
## Usage, from the repository root:
##   octave-cli bench/chain_host.m build/mex [repetitions]

1;


## Peak resident memory (MB) of one call, in a fresh child process (see
## chain_peak.m). The child's C library hands every large block back to the
## system when it is freed (fixed mmap threshold), so the high-water mark
## follows the memory really in use.
function mb = child_peak (here, mexdir, datafile, expr)
  octave = fullfile (OCTAVE_HOME (), "bin", "octave-cli");
  cmd = sprintf ("MALLOC_MMAP_THRESHOLD_=131072 '%s' --norc --quiet --no-window-system '%s' '%s' '%s' '%s' '%s' 2>/dev/null", ...
                 octave, fullfile (here, "chain_peak.m"), mexdir, fullfile (here, "mcode"), datafile, expr);
  [status, text] = system (cmd);
  i = strfind (text, "peak ");
  if (status != 0 || isempty (i))
    mb = NaN;
  else
    mb = sscanf (text(i(end) + 5:end), "%d", 1) / 1024;
  endif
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


args = argv ();
if (numel (args) < 1)
  error ("usage: octave-cli bench/chain_host.m <mex directory> [repetitions]");
endif
mexdir = regexprep (make_absolute_filename (args{1}), "[\\/]+$", "");
addpath (mexdir);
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
  "hfwModeSetup",   "hfwModeSetup (vm)",                "mode_setup_m (vm)",                1e-13, "probes from the Frank rule";
  "hfwSender",      "hfwSender (m, 1, vm.seed)",        "sender_m (m, 1, vm.seed)",         0,     "";
  "hfwPulseShaper", "hfwPulseShaper (tx.MultiplexOut, vs)", "pulse_shaper_m (tx.MultiplexOut, vs)", 1e-14, "conv sums in another order";
  "hfwFadingSim",   "hfwFadingSim (sh.out, vw, vs)",    "fading_sim_m (sh.out, vw, vs)",    1e-12, "terms turned sample to sample (phases afresh every 512); matrix products of the gains";
  "hfwMatchShaper", "hfwMatchShaper (ch.AwgnOut, vs)",  "match_shaper_m (ch.AwgnOut, vs)",  1e-14, "conv sums in another order";
  "hfwFrameLock",   "hfwFrameLock (mf.out, m, vs)",     "frame_lock_m (mf.out, m, vs)",     0,     "";
  "hfwTimingPick",  "hfwTimingPick (mf.out, st, vs)",   "timing_pick_m (mf.out, st, vs)",   0,     "";
  "hfwDataExtract", "hfwDataExtract (tp.out, m)",       "data_extract_m (tp.out, m)",       0,     "";
  "hfwBitRecover",  "hfwBitRecover (dx.out, m)",        "bit_recover_m (dx.out, m)",        0,     "";
  "hfwUnshuffle",   "hfwUnshuffle (dm.DemapOut, m)",    "unshuffle_m (dm.DemapOut, m)",     0,     "";
};
nb = rows (blocks);
fmex = cell (1, nb);
fm = cell (1, nb);
for k = 1:nb
  fmex{k} = eval (["@() " blocks{k, 2}]);
  fm{k} = eval (["@() " blocks{k, 3}]);
endfor

printf ("standard workload: %d symbols, %d samples, channel %s at %g dB; %d repetitions\n", ...
        numel (tx.MultiplexOut), numel (sh.out), vw.model, vw.EsNodB, reps);

## ---- same outputs ----
printf ("\nM-code against MEX, same inputs:\n");
for k = 1:nb
  d = rel_diff (fmex{k} (), fm{k} ());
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
printf ("  whole chain     equal frame start (%d), bits and coded bits\n", a.start);

## ---- time ----
## After one untimed call of each, the MEX block and its twin are called in
## turn, each repetition timing one of each: on a shared machine the two then
## see the same load, and the ratio of the medians is measured side by side.
tm = zeros (reps, nb);
tc = zeros (reps, nb);
for k = 1:nb
  out = fmex{k} ();
  out = fm{k} ();
  for r = 1:reps
    tic; out = fmex{k} (); tm(r, k) = toc;
    tic; out = fm{k} (); tc(r, k) = toc;
  endfor
endfor
chain_mex = zeros (reps, 1);
chain_m = zeros (reps, 1);
out = run_chain (true, vm, vs, vw);
out = run_chain (false, vm, vs, vw);
for r = 1:reps
  tic; out = run_chain (true, vm, vs, vw); chain_mex(r) = toc;
  tic; out = run_chain (false, vm, vs, vw); chain_m(r) = toc;
endfor
clear out

## ---- memory, one child process per call ----
datafile = [tempname() ".bin"];
save ("-binary", datafile, "vm", "vs", "vw", "m", "tx", "sh", "ch", "mf", "st", "tp", "dx", "dm");
mem_mex = zeros (1, nb);
mem_m = zeros (1, nb);
for k = 1:nb
  mem_mex(k) = child_peak (here, mexdir, datafile, blocks{k, 2});
  mem_m(k) = child_peak (here, mexdir, datafile, blocks{k, 3});
endfor
chain_mem_mex = child_peak (here, mexdir, datafile, "run_chain (true, vm, vs, vw)");
chain_mem_m = child_peak (here, mexdir, datafile, "run_chain (false, vm, vs, vw)");
unlink (datafile);

## The same blocks natively (Google Benchmark, bench_chain beside the MEX
## directory, when built): MEX minus native is what the gateway and the host
## cost (argument and result copies, the host's generator).
native = NaN (1, nb);
bench = fullfile (fileparts (mexdir), "bench", "bench_chain");
if (exist (bench, "file"))
  [status, text] = system (sprintf ("'%s' --benchmark_filter=BM_hfw --benchmark_format=csv --benchmark_min_time=0.3 2>/dev/null", bench));
  if (status == 0)
    for k = 1:nb
      i = strfind (text, ["\"BM_" blocks{k, 1} "\","]);
      if (! isempty (i))
        f = strsplit (strtok (text(i:end), "\n"), ",");
        native(k) = str2double (f{4});   # cpu_time, ms
      endif
    endfor
  endif
endif

mt = median (tm, 1);
mc = median (tc, 1);
printf ("\n%-16s %9s %10s %8s %10s %12s %14s\n", "block", "MEX ms", "M-code ms", "ratio", "native ms", ...
        "MEX peak MB", "M-code peak MB");
for k = 1:nb
  printf ("%-16s %9.2f %10.2f %8.1f %10.2f %12.1f %14.1f\n", blocks{k, 1}, 1e3 * mt(k), 1e3 * mc(k), ...
          mc(k) / mt(k), native(k), mem_mex(k), mem_m(k));
endfor
printf ("%-16s %9.2f %10.2f %8.1f %10.2f\n", "sum of blocks", 1e3 * sum (mt), 1e3 * sum (mc), ...
        sum (mc) / sum (mt), sum (native));
printf ("%-16s %9.2f %10.2f %8.1f %10s %12.1f %14.1f\n", "chain", 1e3 * median (chain_mex), ...
        1e3 * median (chain_m), median (chain_m) / median (chain_mex), "", chain_mem_mex, chain_mem_m);
printf ("MEX chain: %.2f million samples/s\n", a.samples / median (chain_mex) / 1e6);
printf ("(medians of %d alternating calls after a warm-up call; peak MB: rise of the resident\n", reps);
printf (" high-water mark during one call in a fresh process, the result included;\n");
printf (" native ms: the block alone in C++, CPU time, from bench_chain)\n");
