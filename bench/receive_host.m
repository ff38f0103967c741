## Times the receive blocks through their MEX files at oversamplingFactor 5 on a
## frame of 64 data blocks (one "long" interleaver block), next to plain
## vectorised M-code doing the same work, in the same run.
##
## Usage (from the build directory):
##   octave-cli --norc --eval "addpath([pwd '/mex']); run('../bench/receive_host.m')"

1;

function t = best_time (f, reps)
  t = Inf;
  for k = 1:reps
    tic; f (); t = min (t, toc);
  endfor
endfunction

function start = framelock_m (x, m, L)
  M = 512 * L;
  X = x((0:511)' * L + (1:M));
  y = m.preambleFrame(1:512);
  Xc = X - mean (X);
  yc = y - mean (y);
  coef = (Xc' * yc) ./ sqrt (sum (abs (Xc) .^ 2)).' / sqrt (sum (abs (yc) .^ 2));
  [~, start] = max (abs (coef));
endfunction

function out = timing_m (x, s, D, L)
  K = numel ((2*D*L + 1):L:(numel (x) - 2*D*L));
  pos = s + (0:K-1)' * L;
  x(end+1:max (pos)) = 0;
  out = x(pos);
endfunction

function out = extract_m (x, m)
  H = m.preambleLength + m.probeLength; B = m.dataLength + m.probeLength;
  S = x(H+1:end);
  S = reshape (S(1:end - mod (numel (S), B)), B, []);
  out = reshape (S(1:m.dataLength, :), [], 1);
endfunction

function [d, bits] = demod_m (x, m)
  Y = reshape (x, m.dataLength, []) .* exp (-1i * pi * m.scrambler / 4);
  M = 2 ^ m.bitsToSym;
  pts = exp (1i * 2 * pi * (0:M-1)' / M);
  [~, p] = min (abs (Y(:).' - pts));
  d = (p - 1).';
  v = m.demapper(d + 1);
  bits = reshape (mod (floor (v * 2 .^ (1 - m.bitsToSym:0)), 2).', [], 1);
endfunction

function out = unshuffle_m (b, m)
  B = reshape (b, m.interLength, []);
  out = zeros (size (B));
  out(m.interTable, :) = B;
  out = out(:);
endfunction

L = 5; D = 6; blocks = 64;
m = hfwModeSetup (struct ("modointer", "long", "M", 1, "N_tlc", 2, "N_fixa", 9, ...
                          "codLength", 7, "nFrames", 1, "seed", 0));
vs = struct ("rolloffFactor", 0.35, "pulseDelay", D, "oversamplingFactor", L);

rand ("seed", 7); randn ("seed", 7);
data = exp (1i * pi / 2 * floor (4 * rand (m.dataLength, blocks)));
frames = [data; repmat(m.probeFrame, 1, blocks)];
symbols = [m.preambleFrame; m.probeFrame; frames(:); zeros(4*D, 1)];
signal = [zeros(2*D*L, 1); kron(symbols, ones (L, 1))];
signal = signal(1:numel (symbols) * L);
signal = signal + 0.05 * complex (randn (size (signal)), randn (size (signal)));

start = hfwFrameLock (signal, m, vs);
sym = hfwTimingPick (signal, start, vs).out;
dat = hfwDataExtract (sym, m).out;
dem = hfwBitRecover (dat, m);
bits = dem.DemapOut;

## The M-code versions agree with the blocks on this frame.
assert (framelock_m (signal, m, L), start);
assert (timing_m (signal, start, D, L), sym);
assert (extract_m (sym, m), dat);
[d_m, bits_m] = demod_m (dat, m);
assert (d_m, dem.DemodOutDemapIn);
assert (bits_m, bits);
assert (unshuffle_m (bits, m), hfwUnshuffle (bits, m).out);

reps = 10;
rows = {
  "hfwFrameLock",   @() hfwFrameLock (signal, m, vs),     @() framelock_m (signal, m, L);
  "hfwTimingPick",  @() hfwTimingPick (signal, start, vs), @() timing_m (signal, start, D, L);
  "hfwDataExtract", @() hfwDataExtract (sym, m),           @() extract_m (sym, m);
  "hfwBitRecover",  @() hfwBitRecover (dat, m),            @() demod_m (dat, m);
  "hfwUnshuffle",   @() hfwUnshuffle (bits, m),            @() unshuffle_m (bits, m);
};
printf ("%d samples, %d symbols, %d data symbols, %d bits\n", numel (signal), numel (sym), numel (dat), numel (bits));
printf ("%-16s %12s %12s %8s\n", "block", "MEX (ms)", "M-code (ms)", "ratio");
for k = 1:size (rows, 1)
  tm = best_time (rows{k, 2}, reps);
  tc = best_time (rows{k, 3}, reps);
  printf ("%-16s %12.3f %12.3f %8.1f\n", rows{k, 1}, 1e3 * tm, 1e3 * tc, tc / tm);
endfor
