function milstd = mode_setup_m(varmilstd)
% Waveform parameter record in plain M-code: the tables of the built-in
% waveform (QPSK on 8-PSK points, rate 3/4), the scrambler register, the
% Walsh-coded preamble and the Frank-sequence probes.
v = varmilstd;
modes = {'ultrashort', 'short', 'medium', 'long'};
mode = find(strcmp(v.modointer, modes));
if isempty(mode)
  error('%s', 'ERRO! Modo interleaving inválido (varmilstd.modointer).');
elseif ~any(v.M == 1:32)
  error('%s', 'ERRO! O número de repetições do superquadro deve estar entre 1 e 32 (varmilstd.M).');
elseif ~any(v.N_tlc == 0:255)
  error('%s', 'ERRO! O número de blocos TLC deve estar entre 0 e 255 (varmilstd.N_tlc)');
elseif ~any(v.N_fixa == [1 9])
  error('%s', 'ERRO! O tamanho da subseção fixa do superquadro deve ser 1 ou 9 (varmilstd.N_fixa).');
elseif v.N_fixa == 1 && v.M ~= 1
  error('%s', ['ERRO! Quando o tamanho da subseção fixa (varmilstd.N_fixa) for 1, o número e ' ...
               'repetições do subquadro (varmilstd.M) também deverá ser 1.']);
elseif ~any(v.codLength == [7 9])
  error('%s', 'ERRO! Constraint Length do codificador deve ser 7 ou 9 (varmilstd.codLength).');
end

k = (0:7)';
psk8 = complex(cos(2 * pi * k / 8), sin(2 * pi * k / 8));

% Interleaver of waveform 6: blocks per interleaver, coded bits, data bits, step.
inter = [1 4352 3264 545; 4 17408 13056 2177; 16 69632 52224 8705; 64 278528 208896 35361];
L = inter(mode, 2);
I = inter(mode, 4);

% Scrambler: stage sequence b(n+9) = b(n) xor b(n+4) from the register
% (0 ... 0 1); symbol j reads stages 7, 8, 9 after 3*(j-1) shifts.
b = zeros(3 * 2176 + 2, 1);
b(1) = 1;
for n = 10:5:numel(b)                         % five stages at a time: each needs stages 5 and more back
  j = n:min(n + 4, numel(b));
  b(j) = xor(b(j - 9), b(j - 5));
end
t = 3 * (0:2175)' + 1;
scrambler = 4 * b(t + 2) + 2 * b(t + 1) + b(t);

% Preamble: TLC blocks, then M superframes of fixed, count and WID sections.
pnFixed = ['2400621461057341261707322232463663754756740261530424645254531545' ...
           '6510710105352245406414033003373427444034764262035322452003503266' ...
           '1423613033242265536765665254233357553704704162355626463407005215' ...
           '4345705376664560204234407662003305242245466632103260624064133536'];
pnCount = ['5522025671351565370403321303162606412563537426730201750615032252' ...
           '5234276115215403550314050306003161447705701510131507122271250332' ...
           '2045131353175271315624606100362732476413660300754512150310466105' ...
           '2632742401707051457204435277451446330515543203047451557762435224'];
pnWid = ['2303733014465545620566535522123611431051033030446256172620047235' ...
         '2716504162154350341321615704766047666623507031512053245667735160' ...
         '1445606724403720014071745455533205131534154144224307415714725566' ...
         '1656302577443446072200210036640243452637757307007262261437650654'];
fixedSeq = psk8(pnFixed' - '0' + 1);
countSeq = psk8(pnCount' - '0' + 1);
widSeq = psk8(pnWid' - '0' + 1);
walsh = [1 1 1 1; 1 -1 1 -1; 1 1 -1 -1; 1 -1 -1 1];
symbols = @(dibits, seq) reshape(repmat(walsh(dibits + 1, :)', 64, 1) .* seq, [], 1);

if v.N_fixa == 9
  fixedDibits = [0 0 2 1 2 1 0 2 3];
else
  fixedDibits = 3;
end
ib = bitget(mode - 1, [2 1]);
kbit = double(v.codLength == 9);
c1 = 1 - ib(1);
c2 = xor(xor(ib(1), ib(2)), kbit);
wid = symbols([1, 2, 2 * ib(1) + ib(2), 2 * kbit, 2 * c1 + c2], widSeq);
fixed = symbols(fixedDibits, fixedSeq);
frames = zeros(numel(fixed) + 1024 + numel(wid), v.M);
for q = 1:v.M
  cb = bitget(v.M - q, 5:-1:1);
  e1 = mod(cb(2) + cb(3) + cb(4), 2);
  e2 = mod(cb(1) + cb(2) + cb(3), 2);
  e3 = mod(cb(3) + cb(4) + cb(5), 2);
  count = symbols([2 * e1 + e2, 2 * e3 + cb(1), 2 * cb(2) + cb(3), 2 * cb(4) + cb(5)], countSeq);
  frames(:, q) = [fixed; count; wid];
end
preamble = [repmat(conj(fixedSeq), v.N_tlc, 1); frames(:)];

% Probes: the first 272 symbols of the 144-symbol Frank sequence, repeated;
% the shifted probe starts half a period later.
[q, p] = ndgrid(0:11, 0:11);
frank = exp(-1i * 2 * pi * p(:) .* q(:) / 12);
t = (1:272)';

milstd = struct('symbolRate', 19200, 'bitsToSym', 2, 'mapper', [0; 2; 6; 4], ...
  'demapper', [0; 1; 3; 2], 'constellation', psk8, ...
  'dataFramesPerInter', inter(mode, 1), 'interLength', L, ...
  'inputBitsPerInter', inter(mode, 3), 'interIncrement', I, 'codeRate', 0.75, ...
  'codLength', v.codLength, 'genPolinomials', [], 'puncturingMask', [], 'repFactor', 1, ...
  'dataLength', 2176, 'probeLength', 272, 'scrambler', scrambler, ...
  'preambleFrame', preamble, 'preambleLength', numel(preamble), ...
  'probeFrame', frank(mod(t - 1, 144) + 1), 'probeShiftFrame', frank(mod(t + 71, 144) + 1), ...
  'interTable', mod((0:L - 1)' * I, L) + 1);
if v.codLength == 7
  milstd.genPolinomials = [133 171];
  milstd.puncturingMask = [1; 1; 1; 0; 0; 1];
else
  milstd.genPolinomials = [561 753];
  milstd.puncturingMask = [1; 1; 1; 0; 1; 0];
end
end
