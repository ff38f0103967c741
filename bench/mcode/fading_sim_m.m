function r = fading_sim_m(x, vw, vs)
% Two-path Watterson channel in plain M-code: each tap process is the sum of
% 20 complex sinusoids, evaluated in blocks of 4096 samples as cos and sin of
% a real block-by-20 phase matrix times the real and imaginary gains (two real
% matrix products), the second path delayed by D samples, then white noise.
switch vw.model
  case 'bom',        tau = 0.0005; fD = 0.1;
  case 'moderado',   tau = 0.001;  fD = 0.5;
  case 'ruim',       tau = 0.002;  fD = 1;
  case 'muito_ruim', tau = 0.005;  fD = 5;
  otherwise,         error('%s', 'ERRO! Tipo de canal Watterson invalido.');
end
saved = rng();
rng(vw.seed, 'twister');
L = vs.oversamplingFactor;
v = (tau * 2400) * L;
if v - floor(v) ~= 0
  error('%s', 'ERRO! Superamostragem incompativel com o atraso entre raios Watterson desejado.');
end
Ts = 1 / (L * 2400);
n = numel(x);
D = round(tau / Ts);
twoPiT = (Ts * (0:n - 1)') * 6.283185307179586;
raios = complex(zeros(n, 2));
nb = 4096;
for p = 1:2
  R1 = randn(1, 20);
  R2 = randn(1, 20);
  R3 = randn(1, 20);
  g = complex(R1, R2) * 0.5005932648504533;
  f = (fD / 2) * R3;
  gr = real(g).' * 0.22360679774997896;
  gi = imag(g).' * 0.22360679774997896;
  for k = 1:nb:n
    i = k:min(k + nb - 1, n);
    ph = twoPiT(i) * f;
    C = cos(ph);
    S = sin(ph);
    raios(i, p) = complex(C * gr - S * gi, C * gi + S * gr);
  end
end
y = [x .* raios(:, 1); zeros(D, 1)] + [zeros(D, 1); x .* raios(:, 2)];
sigma = sqrt((1 / 10 ^ (vw.EsNodB / 10)) / 2);
A = randn(n + D, 1);
B = randn(n + D, 1);
rng(saved);
w = complex(A, B) * sigma;
r = struct('raios', raios, 'RER', tau, 'ED', fD, 'WattersonOutAwgnIn', y, 'noise', w, 'AwgnOut', y + w);
end
