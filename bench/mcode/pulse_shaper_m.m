function r = pulse_shaper_m(x, vs)
% Transmit filter, polyphase: output phase p of every symbol period is conv of
% the symbols with every L-th tap from tap p (the zero-stuffed signal's
% products with zero are never formed).
L = vs.oversamplingFactor;
h = rrc_fir_m(vs.rolloffFactor, vs.pulseDelay, L);
out = zeros(numel(x) * L + numel(h) - 1, 1);
for p = 1:L
  yp = conv(x, h(p:L:end).');
  out(p:L:p + L * (numel(yp) - 1)) = yp;
end
r = struct('filter', h, 'out', out);
end
