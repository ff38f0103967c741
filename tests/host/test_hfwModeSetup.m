% hfwModeSetup through the built MEX file, the way a user calls it.

%!function v = cfg(varargin)
%!  v = struct('modointer', 'long', 'M', 1, 'N_tlc', 0, 'N_fixa', 9, ...
%!             'codLength', 9, 'nFrames', 1, 'seed', 0);
%!  for k = 1:2:numel(varargin)
%!    v.(varargin{k}) = varargin{k+1};
%!  end
%!endfunction

%!test  # argument counts: input count checked before output count
%! v = cfg();
%! [id, msg] = hfw_failure(@() hfwModeSetup());
%! assert(id, 'emlcoder:emlmex:WrongNumberOfInputs');
%! assert(msg, "1 input required for entry-point 'hfwModeSetup'.");
%! [id, msg] = hfw_failure(@() hfwModeSetup(v, v));
%! assert(msg, "1 input required for entry-point 'hfwModeSetup'.");
%! try
%!   [a, b] = hfwModeSetup(v);
%!   error('no error');
%! catch err
%!   assert(err.identifier, 'emlcoder:emlmex:TooManyOutputArguments');
%!   assert(err.message, "Too many output arguments for entry-point 'hfwModeSetup'.");
%! end
%! try
%!   [a, b] = hfwModeSetup(v, v);
%!   error('no error');
%! catch err
%!   assert(err.identifier, 'emlcoder:emlmex:WrongNumberOfInputs');
%! end

%!test  # import failures name the argument and the field
%! cases = {
%!   cfg('modointer', repmat('s', 1, 21)),   'hfw:import:wrongSize',       'modointer'
%!   rmfield(cfg(), 'seed'),                  'hfw:import:fieldMismatch',   'seed'
%!   setfield(cfg(), 'extra', 1),             'hfw:import:fieldMismatch',   'extra'
%!   cfg('M', 1 + 2i),                        'hfw:import:wrongComplexity', 'M'
%!   cfg('N_tlc', single(0)),                 'hfw:import:wrongClass',      'N_tlc'
%!   cfg('codLength', int8(9)),               'hfw:import:wrongClass',      'codLength'
%!   cfg('N_fixa', [9 9]),                    'hfw:import:wrongSize',       'N_fixa'
%!   cfg('nFrames', []),                      'hfw:import:wrongSize',       'nFrames'
%!   cfg('modointer', ['ab'; 'cd']),          'hfw:import:wrongSize',       'modointer'
%!   cfg('modointer', 5),                     'hfw:import:wrongClass',      'modointer'
%!   cfg('seed', true),                       'hfw:import:wrongClass',      'seed'
%!   cfg('M', sparse(1)),                     'hfw:import:wrongClass',      'M'
%! };
%! for k = 1:rows(cases)
%!   [id, msg] = hfw_failure(@() hfwModeSetup(cases{k, 1}));
%!   assert(id, cases{k, 2});
%!   assert(! isempty(strfind(msg, "argument 'varmilstd'")), msg);
%!   assert(! isempty(strfind(msg, ["'" cases{k, 3} "'"])), msg);
%! end
%! [id, msg] = hfw_failure(@() hfwModeSetup([cfg() cfg()]));
%! assert(id, 'hfw:import:notRecord');
%! [id, msg] = hfw_failure(@() hfwModeSetup({cfg()}));
%! assert(id, 'hfw:import:notRecord');

%!test  # the six validations, with their exact texts and order
%! msgs = {
%!   'ERRO! Modo interleaving inválido (varmilstd.modointer).'
%!   'ERRO! O número de repetições do superquadro deve estar entre 1 e 32 (varmilstd.M).'
%!   'ERRO! O número de blocos TLC deve estar entre 0 e 255 (varmilstd.N_tlc)'
%!   'ERRO! O tamanho da subseção fixa do superquadro deve ser 1 ou 9 (varmilstd.N_fixa).'
%!   'ERRO! Quando o tamanho da subseção fixa (varmilstd.N_fixa) for 1, o número e repetições do subquadro (varmilstd.M) também deverá ser 1.'
%!   'ERRO! Constraint Length do codificador deve ser 7 ou 9 (varmilstd.codLength).'
%! };
%! cases = {
%!   cfg('modointer', 'Short', 'M', 0), 1
%!   cfg('modointer', 'short '), 1
%!   cfg('modointer', ''), 1
%!   cfg('modointer', char(zeros(1, 0))), 1
%!   cfg('M', 0, 'N_tlc', 300), 2
%!   cfg('M', 33), 2
%!   cfg('M', 1.5), 2
%!   cfg('M', NaN), 2
%!   cfg('N_tlc', 256), 3
%!   cfg('N_fixa', 2, 'codLength', 8), 4
%!   cfg('N_fixa', 1, 'M', 2), 5
%!   cfg('codLength', 8), 6
%! };
%! for k = 1:rows(cases)
%!   [id, msg] = hfw_failure(@() hfwModeSetup(cases{k, 1}));
%!   assert(msg, msgs{cases{k, 2}});
%!   assert(id, '');
%! end

%!test  # concrete values, classes and exact shapes of all 22 fields
%! m = hfwModeSetup(cfg());
%! names = {'symbolRate', 'bitsToSym', 'mapper', 'demapper', 'constellation', ...
%!          'dataFramesPerInter', 'interLength', 'inputBitsPerInter', 'interIncrement', ...
%!          'codeRate', 'codLength', 'genPolinomials', 'puncturingMask', 'repFactor', ...
%!          'dataLength', 'probeLength', 'scrambler', 'preambleFrame', 'preambleLength', ...
%!          'probeFrame', 'probeShiftFrame', 'interTable'};
%! assert(fieldnames(m)', names);
%! shapes = {[1 1], [1 1], [4 1], [4 1], [8 1], [1 1], [1 1], [1 1], [1 1], [1 1], [1 1], ...
%!           [1 2], [6 1], [1 1], [1 1], [1 1], [2176 1], [4608 1], [1 1], [272 1], [272 1], [278528 1]};
%! cplx = ismember(names, {'constellation', 'preambleFrame', 'probeFrame', 'probeShiftFrame'});
%! for k = 1:numel(names)
%!   x = m.(names{k});
%!   assert(class(x), 'double');
%!   assert(isequal(size(x), shapes{k}), names{k});
%!   assert(iscomplex(x) == cplx(k), names{k});
%! end
%! assert(m.symbolRate, 19200);
%! assert(m.mapper', [0 2 6 4]);
%! assert(m.demapper', [0 1 3 2]);
%! assert(real(m.constellation(3)), 6.123233995736766e-17);
%! assert([m.dataFramesPerInter m.interLength m.inputBitsPerInter m.interIncrement], [64 278528 208896 35361]);
%! assert([m.codeRate m.codLength m.repFactor m.dataLength m.probeLength], [0.75 9 1 2176 272]);
%! assert(m.genPolinomials, [561 753]);
%! assert(m.puncturingMask', [1 1 1 0 1 0]);
%! assert(m.scrambler(1:8)', [1 0 0 1 4 0 3 0]);
%! assert(sum(m.scrambler), 7626);
%! assert(sort(m.interTable)', 1:278528);
%! assert(m.probeShiftFrame(1), m.probeFrame(73));
%! u = hfwModeSetup(cfg('modointer', 'ultrashort', 'codLength', 7));
%! assert(u.interTable(1:10)', [1 546 1091 1636 2181 2726 3271 3816 9 554]);
%! assert(u.puncturingMask', [1 1 1 0 0 1]);
%! assert(u.genPolinomials, [133 171]);
%! assert(hfwModeSetup(cfg('N_fixa', 1, 'M', 1)).preambleLength, 2560);
%! assert(hfwModeSetup(cfg('N_tlc', 255, 'M', 32)).preambleLength, 212736);

%!test  # reproducible; nFrames and seed take any real double; field order free
%! a = hfwModeSetup(cfg());
%! b = hfwModeSetup(cfg('nFrames', NaN, 'seed', -Inf));
%! c = hfwModeSetup(cfg('nFrames', 1e300, 'seed', 0.5));
%! assert(isequal(a, b, c));
%! v = cfg(); r = orderfields(v);
%! assert(isequal(hfwModeSetup(r), a));

%!test  # the caller's argument is never written into
%! v = cfg(); w = v;
%! hfwModeSetup(v);
%! assert(isequal(v, w));
%! hfwModeSetup(v);  % no output variable still returns the record as ans
%! assert(isstruct(ans));
