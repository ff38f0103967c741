function r = pulse_shaper_m(x, vs)
% Transmit filter: zero stuffing and conv with the root-raised-cosine taps.
L = vs.oversamplingFactor;
h = rrc_fir_m(vs.rolloffFactor, vs.pulseDelay, L);
up = zeros(numel(x) * L, 1);
up(1:L:end) = x;
r = struct('filter', h, 'out', conv(up, h(:)));
end
