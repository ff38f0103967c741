% hfwSender through the built MEX file, the way a user calls it.

%!function m = ms(mode, codLength)
%!  m = hfwModeSetup(struct('modointer', mode, 'M', 1, 'N_tlc', 0, 'N_fixa', 1, ...
%!                          'codLength', codLength, 'nFrames', 1, 'seed', 0));
%!endfunction

%!function c = encode_ref(b, m)
%!  % Block by block: output m of generator i is the modulo-2 sum of
%!  % G(i,j) * b(mod(m + K - j + codLength - 2, N) + 1), then periodic puncturing.
%!  G = dec2bin(base2dec(num2str(m.genPolinomials(:)), 8)) - '0';
%!  G = repmat(G, m.repFactor, 1);
%!  [P, K] = size(G);
%!  N = m.inputBitsPerInter; mask = m.puncturingMask(:); L = numel(mask);
%!  blocks = reshape(b, N, []);
%!  c = [];
%!  for k = 1:columns(blocks)
%!    Y = zeros(P, N);
%!    idx = (1:N)';
%!    for i = 1:P
%!      acc = zeros(N, 1);
%!      for j = find(G(i, :))
%!        acc += blocks(mod(idx + K - j + m.codLength - 2, N) + 1, k);
%!      end
%!      Y(i, :) = mod(acc, 2)';
%!    end
%!    s = Y(:);
%!    s = [s; zeros(mod(-numel(s), L), 1)];
%!    s = s(repmat(mask == 1, numel(s) / L, 1));
%!    c = [c; s(1:ceil(N / ((L / P) / sum(mask == 1))))];
%!  end
%!endfunction

%!function check_chain(m, out, nframe)
%!  names = {'BitInCodIn', 'CodOutInterIn', 'InterOutMapIn', 'MapOutScrambIn', ...
%!           'ScrambOutMultiplexIn', 'ComplexPSKSymbols', 'ModConstellation', 'ProbeInfo', 'MultiplexOut'};
%!  assert(fieldnames(out)', names);
%!  for f = names
%!    v = out.(f{1});
%!    assert(iscolumn(v) && isa(v, 'double'), f{1});
%!    assert(iscomplex(v), any(strcmp(f{1}, {'ComplexPSKSymbols', 'ModConstellation', 'MultiplexOut'})));
%!  end
%!  b = out.BitInCodIn;
%!  assert(numel(b), nframe * m.inputBitsPerInter);
%!  assert(all(b == 0 | b == 1));
%!  assert(out.CodOutInterIn, encode_ref(b, m));
%!  cod = reshape(out.CodOutInterIn, m.interLength, []);
%!  assert(out.InterOutMapIn, reshape(cod(m.interTable, :), [], 1));
%!  bits = reshape(out.InterOutMapIn, 2, []);
%!  assert(out.MapOutScrambIn, m.mapper(2 * bits(1, :) + bits(2, :) + 1));
%!  D = m.dataLength; NB = numel(out.MapOutScrambIn) / D;
%!  assert(out.ScrambOutMultiplexIn, reshape(mod(reshape(out.MapOutScrambIn, D, []) + m.scrambler, 8), [], 1));
%!  assert(out.ComplexPSKSymbols, m.constellation(out.ScrambOutMultiplexIn + 1));
%!  assert(out.ModConstellation, m.constellation);
%!  Pr = numel(m.preambleFrame); Q = numel(m.probeFrame);
%!  mux = out.MultiplexOut;
%!  assert(numel(mux), Pr + Q + NB * (D + Q));
%!  assert(mux(1:Pr + Q), [m.preambleFrame; m.probeFrame]);
%!  F = reshape(mux(Pr + Q + 1:end), D + Q, NB);
%!  assert(F(1:D, :), reshape(out.ComplexPSKSymbols, D, NB));
%!  probes = repmat(m.probeFrame, 1, NB);
%!  probes(:, 63:64:NB) = repmat(m.probeShiftFrame, 1, numel(63:64:NB));
%!  assert(F(D + 1:end, :), probes);
%!  assert(out.ProbeInfo, [ones(Pr + Q, 1); repmat([zeros(D, 1); ones(Q, 1)], NB, 1)]);
%!endfunction

%!test  # argument counts
%! m = ms('ultrashort', 7);
%! [id, msg] = hfw_failure(@() hfwSender(m, 1));
%! assert(id, 'emlcoder:emlmex:WrongNumberOfInputs');
%! assert(msg, "3 inputs required for entry-point 'hfwSender'.");
%! try
%!   [a, b] = hfwSender(m, 1, 1);
%!   error('no error');
%! catch err
%!   assert(err.identifier, 'emlcoder:emlmex:TooManyOutputArguments');
%!   assert(err.message, "Too many output arguments for entry-point 'hfwSender'.");
%! end

%!test  # import failures name the argument and the field
%! m = ms('ultrashort', 7);
%! cases = {
%!   {rmfield(m, 'interTable'), 1, 1},                         'hfw:import:fieldMismatch',   'milstd', 'interTable'
%!   {setfield(m, 'puncturingMask', ones(17, 1)), 1, 1},       'hfw:import:wrongSize',       'milstd', 'puncturingMask'
%!   {setfield(m, 'genPolinomials', [133 171 5]), 1, 1},       'hfw:import:wrongSize',       'milstd', 'genPolinomials'
%!   {setfield(m, 'constellation', real(m.constellation)), 1, 1}, 'hfw:import:wrongComplexity', 'milstd', 'constellation'
%!   {setfield(m, 'mapper', single(m.mapper)), 1, 1},          'hfw:import:wrongClass',      'milstd', 'mapper'
%!   {m, [1 1], 1},                                            'hfw:import:wrongSize',       'nframe', ''
%!   {m, 1, 'a'},                                              'hfw:import:wrongClass',      'seed',   ''
%! };
%! for k = 1:rows(cases)
%!   args = cases{k, 1};
%!   [id, msg] = hfw_failure(@() hfwSender(args{:}));
%!   assert(id, cases{k, 2});
%!   assert(! isempty(strfind(msg, 'hfwSender')), msg);
%!   assert(! isempty(strfind(msg, ["'" cases{k, 3} "'"])), msg);
%!   assert(isempty(cases{k, 4}) || ! isempty(strfind(msg, ["'" cases{k, 4} "'"])), msg);
%! end

%!test  # identical arguments give identical records; the seed decides the bits
%! m = ms('ultrashort', 7);
%! a = hfwSender(m, 2, 5);
%! rand(7, 1);
%! b = hfwSender(m, 2, 5);
%! assert(isequal(a, b));
%! c = hfwSender(m, 2, 6);
%! assert(! isequal(a.BitInCodIn, c.BitInCodIn));
%! check_chain(m, a, 2);

%!test  # the caller's random stream is untouched by a call, also by a failing one
%! m = ms('ultrashort', 7);
%! cases = {
%!   1,    '<none>'
%!   0,    'Coder:toolbox:reshape_emptyReshapeLimit'
%!   1.5,  'Coder:MATLAB:NonIntegerInput'     % bits drawn, then the block shaping fails
%!   0.1,  'Coder:MATLAB:NonIntegerInput'     % the bit count fails right after seeding
%!   1e6,  'Coder:MATLAB:pmaxsize'
%!   -1,   'hfw:runtime:negativeSize'
%! };
%! for k = 1:rows(cases)
%!   rng(123, 'twister');
%!   expected = rand(1, 6);
%!   rng(123, 'twister');
%!   before = rand(1, 3);
%!   id = hfw_failure(@() hfwSender(m, cases{k, 1}, 5));
%!   after = rand(1, 3);
%!   assert(id, cases{k, 2});
%!   assert([before after], expected);
%! end

%!test  # every interleaver mode and both constraint lengths, checked stage by stage
%! for c = {'ultrashort', 9; 'short', 7; 'medium', 9; 'long', 9}'
%!   m = ms(c{1}, c{2});
%!   check_chain(m, hfwSender(m, 1, 3), 1);
%! end
%! m = ms('short', 9);
%! check_chain(m, hfwSender(m, 2, 4), 2);

%!test  # uncoded path, on a record small enough that every field has one element or so
%! m = ms('ultrashort', 7);
%! m.codeRate = 1;
%! m.genPolinomials = [0 0];     % would fail if the encoder ran
%! out = hfwSender(m, 4, 9);
%! assert(out.CodOutInterIn, out.BitInCodIn);
%! assert(out.InterOutMapIn, out.BitInCodIn);
%! t = m;
%! t.bitsToSym = 1; t.mapper = [0; 0]; t.constellation = complex(1, 0);
%! t.inputBitsPerInter = 1; t.dataLength = 1; t.scrambler = 0;
%! t.preambleFrame = complex(2, 0); t.preambleLength = 1;
%! t.probeFrame = complex(0, 3); t.probeShiftFrame = complex(0, 4); t.probeLength = 1;
%! out = hfwSender(t, 1, 9);
%! for f = fieldnames(out)'
%!   assert(iscolumn(out.(f{1})), f{1});
%! end
%! assert(out.MultiplexOut, complex([2; 0; 1; 0], [0; 3; 0; 3]));
%! assert(out.ProbeInfo, [1; 1; 0; 1]);
