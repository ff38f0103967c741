function ch = hfw_awgn(x, EsNodB, seed)
% Noise-only channel with the fading block's conventions: symbol energy 1,
% noise variance 1/P per complex sample with P = 10^(EsNodB/10), drawn from
% the Mersenne-Twister generator seeded with SEED. The caller's generator
% settings are put back on every way out. Returns the six fields of the
% fading block's record; there are no tap processes and no second path.
n = numel(x);
P = 10^(EsNodB / 10);
sigma = sqrt((1 / P) / 2);

saved = rng();
restore = onCleanup(@() rng(saved));
rng(seed, 'twister');
A = randn(n, 1);
B = randn(n, 1);
clear restore

w = complex(A * sigma, B * sigma);
y = x(:);
ch = struct('raios', complex(zeros(0, 2)), 'RER', 0, 'ED', 0, ...
            'WattersonOutAwgnIn', y, 'noise', w, 'AwgnOut', y + w);
end
