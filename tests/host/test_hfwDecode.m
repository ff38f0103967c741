% hfwDecode through the built MEX file, the way a user calls it.

%!function m = ms(mode, codLength)
%!  m = hfwModeSetup(struct('modointer', mode, 'M', 1, 'N_tlc', 0, 'N_fixa', 1, ...
%!                          'codLength', codLength, 'nFrames', 1, 'seed', 0));
%!endfunction

%!test  # noiseless round trip through hfwSender, every mode, both constraint lengths
%! for mode = {'ultrashort', 'short', 'medium', 'long'}
%!   for K = [7 9]
%!     m = ms(mode{1}, K);
%!     tx = hfwSender(m, 1 + ! strcmp(mode{1}, 'long'), 4);
%!     d = hfwDecode(1 - 2 * tx.CodOutInterIn, m);
%!     assert(fieldnames(d)', {'bits', 'coded', 'flips', 'metric', 'llrOut'});
%!     assert(d.bits, tx.BitInCodIn);
%!     assert(d.coded, tx.CodOutInterIn);
%!     assert(all(d.flips == 0) && all(d.metric == 0));
%!   end
%! end

%!test  # noise: errors corrected, flips counted, scaling changes nothing, host generator untouched
%! m = ms('short', 9);
%! tx = hfwSender(m, 1, 2);
%! randn('seed', 5);
%! y = 1 - 2 * tx.CodOutInterIn + 0.5 * randn(size(tx.CodOutInterIn));
%! state = rand('state');
%! d = hfwDecode(2 * y / 0.25, m);
%! assert(rand('state'), state);
%! hard = sum((y < 0) ~= tx.CodOutInterIn);
%! assert(hard > 200);                                   % the channel made errors ...
%! assert(sum(d.bits ~= tx.BitInCodIn) < 5);             % ... and the code removed them
%! assert(d.flips, sum((y < 0) ~= d.coded));
%! assert(d.metric, sum(abs(2 * y(((y < 0) ~= d.coded)) / 0.25)), 1e-9);
%! e = hfwDecode(y, m);
%! assert(rmfield(e, 'llrOut'), setfield(rmfield(d, 'llrOut'), 'metric', sum(abs(y((y < 0) ~= d.coded)))));
%! assert(e.llrOut, d.llrOut / 8, 1e-5 * max(abs(d.llrOut)));   % max-log ratios scale with their input

%!test  # errors name the argument and the field, what was expected and what came
%! m = ms('ultrashort', 7);
%! llr = ones(4352, 1);
%! cases = {
%!   {@() hfwDecode(llr, setfield(m, 'codeRate', 1)), 'hfw:decode:badCode', 'field ''codeRate'''}
%!   {@() hfwDecode(llr, setfield(m, 'interLength', 4000)), 'hfw:decode:badCode', 'expected 4352'}
%!   {@() hfwDecode(llr, setfield(m, 'genPolinomials', [133 191])), 'hfw:decode:badCode', 'octal digits'}
%!   {@() hfwDecode(llr, setfield(m, 'inputBitsPerInter', 2^31 - 1)), 'hfw:decode:badCode', 'field ''inputBitsPerInter'': expected at most 1073741823'}
%!   {@() hfwDecode(ones(4351, 1), m), 'hfw:decode:badLlr', 'got 4351 values'}
%!   {@() hfwDecode([llr; NaN(4352, 1)], m), 'hfw:decode:badLlr', 'NaN at element 4353'}
%!   {@() hfwDecode(llr', m), 'hfw:import:wrongSize', 'argument ''llr'''}
%!   {@() hfwDecode(complex(llr), m), 'hfw:import:wrongComplexity', 'argument ''llr'''}
%!   {@() hfwDecode(llr, rmfield(m, 'interTable')), 'hfw:import:fieldMismatch', 'interTable'}
%!   {@() hfwDecode(llr), 'emlcoder:emlmex:WrongNumberOfInputs', '2 inputs required'}
%! };
%! for k = 1:numel(cases)
%!   [id, msg] = hfw_failure(cases{k}{1});
%!   assert(strncmp(id, cases{k}{2}, numel(cases{k}{2})), sprintf('case %d: %s: %s', k, id, msg));
%!   assert(! isempty(strfind(msg, cases{k}{3})), sprintf('case %d: %s', k, msg));
%! end

%!test  # help text
%! assert(! isempty(strfind(get_help_text('hfwDecode'), 'dec = hfwDecode(llr, milstd)')));
