function C = hfw_bicm_capacity(waveform, EcNodB, n)
% HFW_BICM_CAPACITY  Bit-interleaved coded modulation capacity of a waveform's constellation.
%
%   C = hfw_bicm_capacity(waveform, EcNodB)
%   C = hfw_bicm_capacity(waveform, EcNodB, n)
%
%   Bits per data symbol that an ideal code over the waveform's constellation
%   and bit mapping can carry on white Gaussian noise, the bits decoded apart
%   (as the waveform's receiver does): the sum over the bits of the mutual
%   information between each bit and the received value,
%     C = m - sum_b E[ log2( sum_x p(y|x) / sum_{x: bit b as sent} p(y|x) ) ],
%   estimated from n noise draws per point and SNR (default 20000; the same
%   draws at every SNR). EcNodB is the data symbols' own mean energy over N0
%   (for the QAM tables of peak amplitude 1 below the Es of the link's axes:
%   see docs/waveforms.md). The scrambler turns or relabels the points by an
%   exclusive or, which changes no bit's information.
%
%   Example:
%     C = hfw_bicm_capacity(10, 0:2:30);   % 64-QAM, bits per symbol
%
%   See also hfw_plot_adaptation, hfwWaveformSetup.
if nargin < 3, n = 20000; end
v = struct('modointer', 'ultrashort', 'M', 1, 'N_tlc', 0, 'N_fixa', 1, 'codLength', 7, 'nFrames', 1, 'seed', 1);
m = hfwWaveformSetup(v, waveform);
nb = m.bitsToSym;
M = 2^nb;
x = m.constellation(m.mapper(1:M) + 1);          % the point of bit group v (v = 0..M-1)
x = x(:).';
Ec = mean(abs(x).^2);
labels = dec2bin(0:M - 1, nb) - '0';             % M x nb, most significant bit first
saved = rng();
restore = onCleanup(@() rng(saved));
rng(1, 'twister');
sent = randi(M, n, 1);
w = complex(randn(n, 1), randn(n, 1)) / sqrt(2);
clear restore
C = zeros(size(EcNodB));
for k = 1:numel(EcNodB)
  N0 = Ec / 10^(EcNodB(k) / 10);
  y = x(sent).' + w * sqrt(N0);
  d = -abs(y - x).^2 / N0;                       % n x M log-likelihoods up to a constant
  top = max(d, [], 2);
  p = exp(d - top);
  total = sum(p, 2);
  loss = 0;
  for b = 1:nb
    same = labels(:, b).' == labels(sent, b);     % n x M: points whose bit b equals the one sent
    loss = loss + mean(log2(total ./ sum(p .* same, 2)));
  end
  C(k) = nb - loss;
end
end
