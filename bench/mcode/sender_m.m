function tx = sender_m(milstd, nframe, seed)
% The transmitter in plain M-code: bits from the host generator, tail-biting
% convolutional code with puncturing (filter over every block at once),
% interleaving, mapping, scrambling, multiplexing.
m = milstd;
saved = rng();
rng(seed, 'twister');
bits = floor(2 * rand(nframe * m.inputBitsPerInter, 1));
rng(saved);

if m.codeRate ~= 1
  % Generator rows from the octal digits, most significant bit first.
  G0 = dec2bin(base2dec(num2str(m.genPolinomials(:)), 8)) - '0';
  G = repmat(G0, m.repFactor, 1);
  [P, K] = size(G);
  c = m.codLength;
  X = reshape(bits, m.inputBitsPerInter, []);
  X = X([c:end, 1:c - 1], :);                 % rotate every block up by c - 1
  N = size(X, 1);
  E = [X; X(1:K - 1, :)];                     % tail-biting extension
  Y = zeros(P, N, size(X, 2));
  for i = 1:P
    y = mod(filter(G(i, :), 1, E), 2);
    Y(i, :, :) = reshape(y(K:end, :), 1, N, []);
  end
  S = reshape(Y, P * N, []);                  % generator outputs of position 1, then 2, ...
  mask = m.puncturingMask(:);
  if any(mask == 0)
    Lm = numel(mask);
    S = [S; zeros(mod(Lm - mod(P * N, Lm), Lm), size(S, 2))];
    S = reshape(S, Lm, [], size(S, 2));
    S = reshape(S(mask == 1, :, :), [], size(S, 3));
  end
  S = S(1:ceil(N / ((numel(mask) / P) / sum(mask == 1))), :);
  coded = S(:);
  inter = reshape(coded, m.interLength, []);
  inter = inter(m.interTable, :);
  interleaved = inter(:);
else
  coded = bits;
  interleaved = bits;
end

symbolNumbers = (2 .^ (m.bitsToSym - 1:-1:0) * reshape(interleaved, m.bitsToSym, []))';
mapped = m.mapper(symbolNumbers + 1);
blocks = reshape(mapped, m.dataLength, []);
if m.bitsToSym <= 3
  scrambled = mod(blocks + m.scrambler, 8);
else
  scrambled = double(bitxor(uint16(blocks), uint16(m.scrambler)));
end
points = m.constellation(scrambled + 1);

NB = size(blocks, 2);
probes = repmat(m.probeFrame, 1, NB);
shifted = 63:64:NB;
probes(:, shifted) = repmat(m.probeShiftFrame, 1, numel(shifted));
frames = [points; probes];
nP = NB;
tx = struct('BitInCodIn', bits, 'CodOutInterIn', coded, 'InterOutMapIn', interleaved, ...
  'MapOutScrambIn', mapped, 'ScrambOutMultiplexIn', scrambled(:), 'ComplexPSKSymbols', points(:), ...
  'ModConstellation', m.constellation, ...
  'ProbeInfo', [ones(m.preambleLength + m.probeLength, 1); ...
                repmat([zeros(m.dataLength, 1); ones(m.probeLength, 1)], nP, 1)], ...
  'MultiplexOut', [m.preambleFrame; m.probeFrame; frames(:)]);
end
