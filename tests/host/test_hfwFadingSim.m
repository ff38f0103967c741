% hfwFadingSim through the built MEX file, the way a user calls it.

%!function vs = shaping(L)
%!  vs = struct('rolloffFactor', 0.35, 'pulseDelay', 6, 'oversamplingFactor', L);
%!endfunction

%!function vw = channel(model, EsNodB, seed)
%!  vw = struct('model', model, 'EsNodB', EsNodB, 'seed', seed);
%!endfunction

%!function x = shaped(nsym)
%!  s = rand('state'); rand('state', 4);
%!  b = rand(nsym, 2) > 0.5;
%!  rand('state', s);
%!  sym = complex(2 * b(:, 1) - 1, 2 * b(:, 2) - 1) / sqrt(2);
%!  x = hfwPulseShaper(sym, shaping(5)).out;
%!endfunction

%!test
%! % A shaped frame through "ruim" at 5 samples per symbol: D = 24.
%! x = shaped(600);
%! n = numel(x);
%! r = hfwFadingSim(x, channel('ruim', 12, 7), shaping(5));
%! assert(fieldnames(r)', {'raios', 'RER', 'ED', 'WattersonOutAwgnIn', 'noise', 'AwgnOut'});
%! assert(iscomplex(r.raios) && isequal(size(r.raios), [n 2]));
%! assert(r.RER, 0.002);
%! assert(r.ED, 1);
%! for f = {'WattersonOutAwgnIn', 'noise', 'AwgnOut'}
%!   v = r.(f{1});
%!   assert(isa(v, 'double') && iscomplex(v) && iscolumn(v) && numel(v) == n + 24, f{1});
%! end
%! assert(isequal(r.AwgnOut, r.WattersonOutAwgnIn + r.noise));
%! D = 24;
%! y = [x .* r.raios(:, 1); zeros(D, 1)] + [zeros(D, 1); x .* r.raios(:, 2)];
%! assert(r.WattersonOutAwgnIn, y, 1e-14);
%! % 12 dB: noise variance 10^-1.2 per complex sample.
%! assert(meansq(abs(r.noise)) / 10^-1.2, 1, 0.1);

%!test
%! % Path delay per condition and oversampling factor.
%! x = complex(ones(50, 1), 1);
%! for c = {'bom', 5, 6; 'moderado', 10, 24; 'muito_ruim', 4, 48}'
%!   r = hfwFadingSim(x, channel(c{1}, 10, 1), shaping(c{2}));
%!   assert(numel(r.AwgnOut), 50 + c{3}, c{1});
%! end
%! % An empty input gives D samples of pure noise; an infinite Es/N0 no noise.
%! r = hfwFadingSim(complex(zeros(0, 1)), channel('bom', 0, 1), shaping(5));
%! assert(size(r.raios), [0 2]);
%! assert(all(r.WattersonOutAwgnIn == 0) && numel(r.WattersonOutAwgnIn) == 6);
%! assert(isequal(r.AwgnOut, r.noise));
%! r = hfwFadingSim(x, channel('ruim', Inf, 1), shaping(5));
%! assert(all(r.noise == 0));
%! assert(isequal(r.AwgnOut, r.WattersonOutAwgnIn));

%!test
%! % Messages: program texts alone, no identifier.
%! x = complex(ones(40, 1), 1);
%! for m = {'Bom', 'bom ', '', 'muito ruim'}
%!   [id, msg] = hfw_failure(@() hfwFadingSim(x, channel(m{1}, 10, 1), shaping(5)));
%!   assert({id, msg}, {'', 'ERRO! Tipo de canal Watterson invalido.'});
%! end
%! [id, msg] = hfw_failure(@() hfwFadingSim(x, channel('moderado', 10, 1), shaping(4)));
%! assert({id, msg}, {'', 'ERRO! Superamostragem incompativel com o atraso entre raios Watterson desejado.'});
%! assert(hfw_failure(@() hfwFadingSim(x, channel(repmat('a', 1, 51), 10, 1), shaping(5))), 'hfw:import:wrongSize');
%! assert(hfw_failure(@() hfwFadingSim(x, struct('model', 'bom', 'EsNodB', 1), shaping(5))), 'hfw:import:fieldMismatch');
%! % A real signal is the complex one with zero imaginary parts.
%! assert(hfwFadingSim(real(x), channel('bom', 10, 1), shaping(5)), ...
%!        hfwFadingSim(complex(real(x)), channel('bom', 10, 1), shaping(5)));

%!test
%! % The caller's random stream is untouched by a call that succeeds and by
%! % one that fails on the delay check after seeding.
%! x = complex(ones(100, 1), 1);
%! rng(123); want = randn(1, 5); wantU = rand(1, 3);
%! rng(123); hfwFadingSim(x, channel('ruim', 10, 9), shaping(10));
%! assert(randn(1, 5), want); assert(rand(1, 3), wantU);
%! rng(123); hfw_failure(@() hfwFadingSim(x, channel('ruim', 10, 9), shaping(4)));
%! assert(randn(1, 5), want); assert(rand(1, 3), wantU);

%!test
%! % The seed alone fixes fading and noise, whatever the caller drew before.
%! x = complex(ones(300, 1), -1);
%! rng(1); a = hfwFadingSim(x, channel('muito_ruim', 5, 31), shaping(4));
%! randn(7, 3); rand(2);
%! b = hfwFadingSim(x, channel('muito_ruim', 5, 31), shaping(4));
%! assert(isequal(a, b));
%! c = hfwFadingSim(x, channel('muito_ruim', 5, 32), shaping(4));
%! assert(! isequal(a.raios, c.raios));
