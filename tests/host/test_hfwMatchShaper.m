% hfwMatchShaper through the built MEX file, alone and after hfwPulseShaper.

%!function vs = shaping(beta, D, L)
%!  vs = struct('rolloffFactor', beta, 'pulseDelay', D, 'oversamplingFactor', L);
%!endfunction

%!test
%! % The transmit filter then this one return the symbols 2*L*D samples late.
%! s = rand('state'); rand('state', 3);
%! b = rand(800, 2) > 0.5;
%! rand('state', s);
%! x = complex(2 * b(:, 1) - 1, 2 * b(:, 2) - 1) / sqrt(2);
%! vs = shaping(0.35, 6, 5);
%! tx = hfwPulseShaper(x, vs);
%! r = hfwMatchShaper(tx.out, vs);
%! assert(fieldnames(r)', {'filter', 'filterDelay', 'out'});
%! assert(r.filter, tx.filter);
%! assert(r.filterDelay, 6);
%! assert(iscomplex(r.out) && iscolumn(r.out) && numel(r.out) == 800 * 5 + 4 * 5 * 6);
%! assert(r.out, conv(tx.out, r.filter.'), 1e-12);
%! assert(r.out(2 * 5 * 6 + 1 + (0:799) * 5), x, 0.05);

%!test
%! % filterDelay is the pulseDelay given; D = 0 leaves a single-sample input as is.
%! r = hfwMatchShaper(complex((1:10)', 1), shaping(0.5, 1.5, 2));
%! assert(r.filterDelay, 1.5);
%! assert(numel(r.out), 10 + 7 - 1);
%! r = hfwMatchShaper(complex(2, -1), shaping(0.35, 0, 4));
%! assert(r.out, complex(2, -1));

%!test
%! assert(hfw_failure(@() hfwMatchShaper(complex((1:5)', 0), shaping(0.35, 1, 2))), ...
%!        'Coder:toolbox:conv_dynamicVectorOrientation');
%! assert(hfw_failure(@() hfwMatchShaper(complex(zeros(0, 1)), shaping(0.35, 1, 2))), ...
%!        'Coder:toolbox:conv_dynamicVectorOrientation');
%! assert(hfwMatchShaper((1:20)', shaping(0.35, 1, 2)), hfwMatchShaper(complex((1:20)'), shaping(0.35, 1, 2)));
%! assert(hfw_failure(@() hfwMatchShaper(int8((1:20)'), shaping(0.35, 1, 2))), 'hfw:import:wrongClass');
%! assert(hfw_failure(@() hfwMatchShaper(complex((1:20)', 1), shaping(0.35, 0.25, 3))), 'hfw:runtime:nonIntegerValue');
