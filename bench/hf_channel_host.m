## Times hfwHFChannel next to hfwFadingSim through their MEX files, in one
## run, on the same input: the transmit filter's output for 400 000 QPSK
## symbols at oversamplingFactor 5 (2 million samples). hfwFadingSim runs
## 'ruim' (its 2400 symbols/s); hfwHFChannel runs 'poor' (the same two paths,
## 2 ms / 1 Hz, at 19 200 symbols/s: 192 whole samples), 'itu-high-disturbed'
## (30 Hz, 7 ms) and the 'poor' paths with the second 192.5 samples late (a
## fractional delay: the interpolating filter runs), all with noise at 10 dB.
##
## Usage (from the build directory):
##   octave-cli --norc --eval "addpath([pwd '/mex']); run('../bench/hf_channel_host.m')"

1;

function t = best_time (f, reps)
  t = Inf;
  for k = 1:reps
    tic; f (); t = min (t, toc);
  endfor
endfunction

nsym = 400000;
vs = struct ("rolloffFactor", 0.35, "pulseDelay", 6, "oversamplingFactor", 5);
rand ("state", 1);
b = rand (nsym, 2) > 0.5;
sym = complex (2 * b(:, 1) - 1, 2 * b(:, 2) - 1) / sqrt (2);
x = hfwPulseShaper (sym, vs).out;
vw = struct ("model", "ruim", "EsNodB", 10, "seed", 1);
vh = struct ("profile", "poor", "paths", [], "symbolRate", 19200, "EsNodB", 10, ...
             "frequencyOffset", 0, "seed", 1);
vh30 = setfield (vh, "profile", "itu-high-disturbed");
vhf = setfield (setfield (vh, "profile", "custom"), "paths", [0 -3 1 0; 192.5/96000 -3 1 0]);

## Both produce what they should before being timed.
r = hfwHFChannel (x, vh, vs);
assert (isequal (r.out, r.faded + r.noise));
assert (numel (r.out), numel (x) + 192);
assert (meansq (abs (r.noise)) / 0.1, 1, 0.01);
q = hfwFadingSim (x, vw, vs);
assert (isequal (q.AwgnOut, q.WattersonOutAwgnIn + q.noise));

reps = 9;   # best of 9: the machine is often shared
t_fs = best_time (@() hfwFadingSim (x, vw, vs), reps);
t_hf = best_time (@() hfwHFChannel (x, vh, vs), reps);
t_hf30 = best_time (@() hfwHFChannel (x, vh30, vs), reps);
t_hff = best_time (@() hfwHFChannel (x, vhf, vs), reps);
t_rn = best_time (@() randn (numel (x), 2), reps);
printf ("%d samples (%d symbols, L = %d), best of %d\n", numel (x), nsym, vs.oversamplingFactor, reps);
printf ("%-34s %10s %14s %10s\n", "call", "ms", "Msamples/s", "vs FadingSim");
printf ("%-34s %10.1f %14.1f %10.2f\n", "hfwFadingSim 'ruim'", 1e3 * t_fs, numel (x) / t_fs / 1e6, 1);
printf ("%-34s %10.1f %14.1f %10.2f\n", "hfwHFChannel 'poor'", 1e3 * t_hf, numel (x) / t_hf / 1e6, t_fs / t_hf);
printf ("%-34s %10.1f %14.1f %10.2f\n", "hfwHFChannel 'itu-high-disturbed'", 1e3 * t_hf30, numel (x) / t_hf30 / 1e6, t_fs / t_hf30);
printf ("%-34s %10.1f %14.1f %10.2f\n", "hfwHFChannel 'poor', 192.5 samples", 1e3 * t_hff, numel (x) / t_hff / 1e6, t_fs / t_hff);
printf ("(randn(n, 2) alone, the noise draws: %.1f ms)\n", 1e3 * t_rn);
