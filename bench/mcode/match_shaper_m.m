function r = match_shaper_m(x, vs)
% Matched filter: conv with the same taps.
h = rrc_fir_m(vs.rolloffFactor, vs.pulseDelay, vs.oversamplingFactor);
r = struct('filter', h, 'filterDelay', vs.pulseDelay, 'out', conv(x, h(:)));
end
