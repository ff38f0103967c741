## Times the transmit filter, the channel simulator and the matched filter
## through their MEX files on 400 000 QPSK symbols at oversamplingFactor 5
## (pulseDelay 6, rolloffFactor 0.35, channel "ruim"), next to Octave's own
## conv on the same data for the filters and plain vectorised M-code for the
## channel, in the same run. Each pair is also checked to agree.
##
## Usage (from the build directory):
##   octave-cli --norc --eval "addpath([pwd '/mex']); run('../bench/shaping_channel_host.m')"

1;

function t = best_time (f, reps)
  t = Inf;
  for k = 1:reps
    tic; f (); t = min (t, toc);
  endfor
endfunction

## The channel in M-code: same host draws in the same order, the tap processes
## in chunks of samples so that the n-by-20 phase matrices stay small.
function r = channel_m (x, model_delay, doppler, L, EsNodB, seed)
  fs = L * 2400; Ts = 1 / fs;
  D = round (model_delay / Ts);
  n = numel (x);
  saved = rng (seed, "twister");
  raios = complex (zeros (n, 2));
  chunk = 65536;
  for p = 1:2
    R1 = randn (1, 20); R2 = randn (1, 20); R3 = randn (1, 20);
    g = (complex (R1, R2) * 0.5005932648504533).';
    f = (doppler / 2) * R3;
    for k0 = 1:chunk:n
      k = (k0:min (n, k0 + chunk - 1))';
      phi = (Ts * (k - 1) * 6.283185307179586) * f;
      raios(k, p) = (complex (cos (phi), sin (phi)) * 0.22360679774997896) * g;
    endfor
  endfor
  y = [x .* raios(:, 1); zeros(D, 1)] + [zeros(D, 1); x .* raios(:, 2)];
  sigma = sqrt ((1 / 10 ^ (EsNodB / 10)) / 2);
  A = randn (n + D, 1); B = randn (n + D, 1);
  rng (saved);
  w = complex (A, B) * sigma;
  r = struct ("raios", raios, "WattersonOutAwgnIn", y, "noise", w, "AwgnOut", y + w);
endfunction

nsym = 400000;
vs = struct ("rolloffFactor", 0.35, "pulseDelay", 6, "oversamplingFactor", 5);
vw = struct ("model", "ruim", "EsNodB", 10, "seed", 1);
L = vs.oversamplingFactor;
rand ("state", 1);
b = rand (nsym, 2) > 0.5;
sym = complex (2 * b(:, 1) - 1, 2 * b(:, 2) - 1) / sqrt (2);

tx = hfwPulseShaper (sym, vs);
h = tx.filter.';
up = zeros (nsym * L, 1); up(1:L:end) = sym;
assert (tx.out, conv (up, h), 1e-12);
ch = hfwFadingSim (tx.out, vw, vs);
chm = channel_m (tx.out, 0.002, 1, L, vw.EsNodB, vw.seed);
assert (ch.raios, chm.raios, 1e-12);
assert (ch.AwgnOut, chm.AwgnOut, 1e-12);
rx = hfwMatchShaper (ch.AwgnOut, vs);
assert (rx.out, conv (ch.AwgnOut, h), 1e-12);

reps = 3;
stuff_conv = @() conv (setfield (zeros (nsym * L, 1), {1:L:nsym * L}, sym), h);
names = {"hfwPulseShaper", "hfwFadingSim", "hfwMatchShaper"};
t_mex = [best_time(@() hfwPulseShaper (sym, vs), reps), ...
         best_time(@() hfwFadingSim (tx.out, vw, vs), reps), ...
         best_time(@() hfwMatchShaper (ch.AwgnOut, vs), reps)];
t_oct = [best_time(stuff_conv, reps), ...
         best_time(@() channel_m (tx.out, 0.002, 1, L, vw.EsNodB, vw.seed), reps), ...
         best_time(@() conv (ch.AwgnOut, h), reps)];
printf ("%d symbols, L = %d, D = %d, beta = %.2f, channel %s (%d samples)\n", nsym, L, ...
        vs.pulseDelay, vs.rolloffFactor, vw.model, numel (tx.out));
printf ("%-16s %12s %14s %8s\n", "block", "MEX (ms)", "Octave (ms)", "ratio");
for i = 1:numel (names)
  printf ("%-16s %12.1f %14.1f %8.2f\n", names{i}, 1e3 * t_mex(i), 1e3 * t_oct(i), t_oct(i) / t_mex(i));
endfor
printf ("(Octave column: conv on the zero-stuffed symbols / on the received samples; the channel in vectorised M-code)\n");
