function start = frame_lock_m(x, milstd, vs)
% Frame search: every candidate offset's 512 symbol-spaced samples as the
% columns of one matrix, Pearson coefficients with the training symbols by a
% single matrix product, the earliest peak.
L = vs.oversamplingFactor;
M = 512 * L;
X = x((0:511)' * L + (1:M));
y = milstd.preambleFrame(1:512);
Xc = X - mean(X);
yc = y - mean(y);
coef = (Xc' * yc) ./ sqrt(sum(abs(Xc) .^ 2)).' / sqrt(sum(abs(yc) .^ 2));
over = abs(coef) > 1;
coef(over) = coef(over) ./ abs(coef(over));
[peak, start] = max(abs(coef));
if isnan(peak)
  start = zeros(0, 1);
end
end
