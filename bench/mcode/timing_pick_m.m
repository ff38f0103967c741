function r = timing_pick_m(x, s, vs)
% One sample per symbol from the frame start, zeros past the end.
L = vs.oversamplingFactor;
h = 2 * vs.pulseDelay * L;
K = numel(h + 1:L:numel(x) - h);
pos = s + (0:K - 1)' * L;
x(end + 1:max(pos)) = 0;
r = struct('out', x(pos));
end
