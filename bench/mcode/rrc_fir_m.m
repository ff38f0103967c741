function h = rrc_fir_m(beta, D, L)
% Root-raised-cosine taps, vectorised over the tap times, unit energy.
N = 2 * L * D + 1;
k = 0:N - 1;
t = k / L - D;
h = zeros(1, N);
peak = k == L * D;
d = 1 - beta * 16 * beta * t .* t;
near = ~peak & d .* d < 1e-6;                 % t = +-1/(4 beta): the formula's 0/0
other = ~peak & ~near;
h(peak) = ((beta * 4) ./ ((1 - beta * 16 * beta * t(peak) .* t(peak)) * pi)) .* (((1 - beta) * pi) / (beta * 4) + 1);
u = ((1 - beta) * pi) / (beta * 4);
v = ((beta + 1) * pi) / (beta * 4);
h(near) = ((cos(u) * (1 - beta) * pi - sin(v) * ((beta + 1) * pi)) - sin(u) * 4 * beta) / (-6.283185307179586);
s = t(other);
h(other) = (cos((beta + 1) * pi * s) + sin(((1 - beta) * pi) * s) .* (1 ./ (beta * 4 * s))) ...
           .* ((beta * 4) ./ ((1 - beta * 16 * beta * s .* s) * pi));
h = h / sqrt(h * h');
end
