% hfwPulseShaper through the built MEX file, the way a user calls it.

%!function vs = shaping(beta, D, L)
%!  vs = struct('rolloffFactor', beta, 'pulseDelay', D, 'oversamplingFactor', L);
%!endfunction

%!function x = qpsk(n, seed)
%!  s = rand('state'); rand('state', seed);
%!  b = rand(n, 2) > 0.5;
%!  rand('state', s);
%!  x = complex(2 * b(:, 1) - 1, 2 * b(:, 2) - 1) / sqrt(2);
%!endfunction

%!test
%! % A frame of QPSK symbols at 5 samples per symbol.
%! x = qpsk(500, 1);
%! r = hfwPulseShaper(x, shaping(0.35, 6, 5));
%! assert(fieldnames(r)', {'filter', 'out'});
%! h = r.filter;
%! assert(isa(h, 'double') && isreal(h) && isequal(size(h), [1 61]));
%! assert(sumsq(h), 1, 1e-14);
%! assert(h, fliplr(h), 1e-15);
%! assert(iscomplex(r.out) && iscolumn(r.out) && numel(r.out) == 500 * 5 + 60);
%! up = zeros(2500, 1); up(1:5:end) = x;
%! assert(r.out, conv(up, h.'), 1e-12);
%! % A lone symbol's pulse peaks L*D samples after its stuffed position.
%! r = hfwPulseShaper(complex([0; 0; 1; zeros(17, 1)], 0), shaping(0.35, 6, 5));
%! [~, k] = max(abs(r.out));
%! assert(k, 2 * 5 + 1 + 30);

%!test
%! % Taps of the design examples, to six decimals.
%! r = hfwPulseShaper(complex([1; -1; 0], [0; 0; 1]), shaping(0.25, 1, 2));
%! assert(r.filter, [-0.046325, 0.448416, 0.770424, 0.448416, -0.046325], 5e-7);
%! assert(numel(r.out), 10);
%! assert(r.out(3), r.filter(3) - r.filter(1), 1e-15);
%! r = hfwPulseShaper(complex(0.5, 0.25), shaping(0.35, 0, 1));
%! assert(r.filter, 1);
%! assert(r.out, complex(0.5, 0.25));

%!test
%! % Length and stride rules, and argument checks.
%! assert(hfw_failure(@() hfwPulseShaper(qpsk(5, 2), shaping(0.35, 2, 1))), ...
%!        'Coder:toolbox:conv_dynamicVectorOrientation');
%! assert(hfw_failure(@() hfwPulseShaper(complex(zeros(0, 1)), shaping(0.35, 1, 2))), ...
%!        'Coder:toolbox:conv_dynamicVectorOrientation');
%! assert(hfw_failure(@() hfwPulseShaper(qpsk(2, 2), shaping(0.35, 0, 2.5))), 'hfw:runtime:nonIntegerValue');
%! assert(hfw_failure(@() hfwPulseShaper(qpsk(20, 2), shaping(0.35, 0.25, 3))), 'hfw:runtime:nonIntegerValue');
%! % A real signal is the complex one with zero imaginary parts.
%! assert(hfwPulseShaper(real(qpsk(20, 2)), shaping(0.35, 1, 2)), ...
%!        hfwPulseShaper(complex(real(qpsk(20, 2))), shaping(0.35, 1, 2)));
%! assert(hfw_failure(@() hfwPulseShaper(qpsk(20, 2).', shaping(0.35, 1, 2))), 'hfw:import:wrongSize');
%! assert(hfw_failure(@() hfwPulseShaper(qpsk(20, 2), struct('rolloffFactor', 0.35, 'pulseDelay', 1))), ...
%!        'hfw:import:fieldMismatch');

%!error <expects 2 inputs|Too many|too many|input> hfwPulseShaper(complex(1, 1))
