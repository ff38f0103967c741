% hfwHFChannel through the built MEX file, the way a user calls it.

%!function vs = shaping(L)
%!  vs = struct('rolloffFactor', 0.35, 'pulseDelay', 6, 'oversamplingFactor', L);
%!endfunction

%!function v = hf(profile, EsNodB, seed)
%!  v = struct('profile', profile, 'paths', [], 'symbolRate', 19200, 'EsNodB', EsNodB, ...
%!             'frequencyOffset', 0, 'seed', seed);
%!endfunction

%!function x = shaped(nsym)
%!  s = rand('state'); rand('state', 4);
%!  b = rand(nsym, 2) > 0.5;
%!  rand('state', s);
%!  sym = complex(2 * b(:, 1) - 1, 2 * b(:, 2) - 1) / sqrt(2);
%!  x = hfwPulseShaper(sym, shaping(4)).out;
%!endfunction

%!test
%! % A shaped frame through 'poor' at 4 samples per symbol: 2 ms is 153.6
%! % samples at 76 800 samples/s, so the output is 154 samples longer.
%! x = shaped(600);
%! n = numel(x);
%! r = hfwHFChannel(x, hf('poor', 12, 7), shaping(4));
%! assert(fieldnames(r)', {'taps', 'paths', 'faded', 'noise', 'out'});
%! assert(iscomplex(r.taps) && isequal(size(r.taps), [n 2]));
%! assert(r.paths, [0 10*log10(0.5) 1 0; 0.002 10*log10(0.5) 1 0], 1e-15);
%! for f = {'faded', 'noise', 'out'}
%!   v = r.(f{1});
%!   assert(isa(v, 'double') && iscomplex(v) && iscolumn(v) && numel(v) == n + 154, f{1});
%! end
%! assert(isequal(r.out, r.faded + r.noise));
%! % Named profiles and 'custom' with a fixed path, shift and offset.
%! for p = {'itu-high-disturbed', 'good', 'moderate', 'itu-mid-nvis', 'muito_ruim', 'flat', 'awgn'}
%!   r = hfwHFChannel(x, hf(p{1}, 10, 1), shaping(4));
%!   assert(rows(r.taps), n, p{1});
%! end
%! v = hf('custom', Inf, 1);
%! v.paths = [0 0 0 0; 0.001 -6 0.5 2];
%! v.frequencyOffset = 3;
%! r = hfwHFChannel(x, v, shaping(4));
%! assert(r.paths, v.paths);
%! assert(r.taps(:, 1), ones(n, 1));
%! assert(numel(r.out), n + 77);

%!test
%! % A real column is a signal with zero imaginary part: 'awgn' without noise
%! % hands it back unchanged.
%! x = cos((1:500)' / 7);
%! r = hfwHFChannel(x, hf('awgn', Inf, 1), shaping(4));
%! assert(isequal(r.out, complex(x)) || isequal(r.out, x));
%! assert(isequal(hfwHFChannel(complex(x), hf('poor', 3, 2), shaping(4)), ...
%!                hfwHFChannel(x, hf('poor', 3, 2), shaping(4))));

%!test
%! % Errors name the argument and field.
%! x = complex(ones(40, 1), 1);
%! [id, msg] = hfw_failure(@() hfwHFChannel(x, hf('ITU-mid-disturbed', 10, 1), shaping(4)));
%! assert(id, 'hfw:hfchannel:unknownProfile');
%! assert(strncmp(msg, 'hfwHFChannel: argument ''varHF'', field ''profile'': expected one of', 60));
%! v = hf('custom', 10, 1); v.paths = [0 0 1];
%! [id, msg] = hfw_failure(@() hfwHFChannel(x, v, shaping(4)));
%! assert(id, 'hfw:hfchannel:badValue');
%! assert(! isempty(strfind(msg, 'field ''paths''')));
%! assert(hfw_failure(@() hfwHFChannel(x, hf('poor', 10, 1), shaping(2.5))), 'hfw:hfchannel:badValue');
%! assert(hfw_failure(@() hfwHFChannel(x, rmfield(hf('poor', 10, 1), 'seed'), shaping(4))), 'hfw:import:fieldMismatch');
%! assert(hfw_failure(@() hfwHFChannel(single(x), hf('poor', 10, 1), shaping(4))), 'hfw:import:wrongClass');
%! assert(hfw_failure(@() hfwHFChannel(x.', hf('poor', 10, 1), shaping(4))), 'hfw:import:wrongSize');
%! [id, msg] = hfw_failure(@() hfwHFChannel(x, hf('poor', 10, 1)));
%! assert({id, msg}, {'emlcoder:emlmex:WrongNumberOfInputs', '3 inputs required for entry-point ''hfwHFChannel''.'});

%!test
%! % The caller's random stream is untouched by a call that succeeds and by
%! % one that fails.
%! x = complex(ones(1000, 1), 1);
%! rng(123); want = randn(1, 5); wantU = rand(1, 3);
%! rng(123); hfwHFChannel(x, hf('itu-low-disturbed', 10, 9), shaping(4));
%! assert(randn(1, 5), want); assert(rand(1, 3), wantU);
%! rng(123); hfw_failure(@() hfwHFChannel(x, hf('nope', 10, 9), shaping(4)));
%! assert(randn(1, 5), want); assert(rand(1, 3), wantU);

%!test
%! % The seed alone fixes fading and noise, whatever the caller drew before.
%! x = complex(ones(3000, 1), -1);
%! rng(1); a = hfwHFChannel(x, hf('itu-high-moderate', 5, 31), shaping(4));
%! randn(7, 3); rand(2);
%! b = hfwHFChannel(x, hf('itu-high-moderate', 5, 31), shaping(4));
%! assert(isequal(a, b));
%! c = hfwHFChannel(x, hf('itu-high-moderate', 5, 32), shaping(4));
%! assert(! isequal(a.taps, c.taps));
%! % Noise at 5 dB: variance 10^-0.5 per complex sample (3154 samples: 1.8%).
%! assert(meansq(abs(a.noise)) / 10^-0.5, 1, 0.1);

%!test
%! % Pictures: the taps of a profile at 19 200 symbols/s, of hfwFadingSim's
%! % conditions (also under their English names) at 2400, each condition
%! % with draws of its own; the Doppler spectrum against its Gaussian.
%! d = tempname();
%! unwind_protect
%!   [t, g] = hfw_plot_taps('itu-mid-disturbed', fullfile(d, 'poor.png'), 'duration', 0.5);
%!   assert(size(g), [9600 2]);
%!   assert(t(2), 1 / 19200);
%!   [t2, g2] = hfw_plot_taps('hf:moderado', fullfile(d, 'moderate.png'), 'duration', 0.5);
%!   assert(! isequal(abs(g2(1, :)), abs(g(1, :))));   % not the same draws
%!   [t3, g3] = hfw_plot_taps('watterson-very-poor', fullfile(d, 'mr.png'), 'duration', 0.5);
%!   assert(t3(2), 1 / 12000);
%!   [~, g5] = hfw_plot_taps('poor', fullfile(d, 'p5.png'), 'duration', 0.1, 'seed', 5);
%!   [~, g6] = hfw_plot_taps('itu-mid-disturbed', fullfile(d, 'p6.png'), 'duration', 0.1, 'seed', 5);
%!   assert(isequal(g5, g6));   % the short name is the same profile
%!   [t4, g4] = hfw_plot_taps([0 0 1 0; 0.001 -6 0 0], fullfile(d, 'custom.png'), 'duration', 0.1);
%!   assert(g4(:, 2), repmat(10^(-6/20), 1920, 1), 1e-15);
%!   [f, S, m] = hfw_plot_doppler([0 0 4 1], fullfile(d, 'doppler.png'));
%!   near = m > 0.01 * max(m);
%!   assert(max(abs(10 * log10(S(near) ./ m(near)))) < 1.5);
%!   for p = {'poor', 'moderate', 'mr', 'custom', 'doppler'}
%!     info = dir(fullfile(d, [p{1} '.png']));
%!     assert(numel(info) == 1 && info.bytes > 1000, p{1});
%!   end
%!   assert(hfw_failure(@() hfw_plot_taps('awgn', fullfile(d, 'x.png'))), 'hfw:plot:noTaps');
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir(false, 'local');
%!   if exist(d, 'dir'), rmdir(d, 's'); end
%! end_unwind_protect

%!test
%! % The link takes hfwHFChannel's profiles by name or short name ('poor');
%! % hfwFadingSim keeps its conditions and their English names
%! % ('watterson-poor'); 'hf:<profile>' reaches any profile.
%! r = hfw_link('channel', 'itu-mid-disturbed', 'EsNodB', 30, 'modointer', 'ultrashort');
%! assert(fieldnames(r.channel)', {'taps', 'paths', 'faded', 'noise', 'out'});
%! assert(r.varHF.symbolRate, 19200);
%! assert(isempty(r.varWatterson));
%! assert(r.frameStart.paths, [61 253]);   % 2 ms at 96 000 samples/s: 192 samples
%! assert(r.frameStart.ok);
%! p = hfw_link('channel', 'poor', 'EsNodB', 30, 'modointer', 'ultrashort');
%! assert(p.config.channel, 'poor');
%! assert(isequal(p.channel, r.channel));
%! h = hfw_link('channel', 'hf:poor', 'EsNodB', 30, 'modointer', 'ultrashort');
%! assert(isequal(h.channel, r.channel));
%! w = hfw_link('channel', 'watterson-poor', 'EsNodB', 30, 'modointer', 'ultrashort');
%! assert(w.config.channel, 'ruim');
%! assert(isfield(w.channel, 'raios') && isempty(w.varHF));
%! % 'hf:awgn' draws its noise as the link's 'awgn' does: the same link.
%! a = hfw_link('channel', 'hf:awgn', 'EsNodB', 5, 'modointer', 'ultrashort');
%! b = hfw_link('channel', 'awgn', 'EsNodB', 5, 'modointer', 'ultrashort');
%! assert(a.unshuffle.out, b.unshuffle.out);
%! for bad = {'hf:custom', 'custom', 'hf:nope', 'ITU-mid-disturbed'}
%!   [id, msg] = hfw_failure(@() hfw_config('channel', bad{1}));
%!   assert(id, 'hfw:link:badConfig');
%!   assert(! isempty(strfind(msg, "'itu-mid-disturbed', 'poor', 'itu-mid-nvis'")), msg);
%!   assert(! isempty(strfind(msg, "'itu-high-disturbed', 'flat', or 'hf:<profile>' for any of its profiles); got")), msg);
%! end
%! % A sweep over both kinds of channel.
%! res = hfw_ber_sweep('channels', {'flat', 'hf:awgn'}, 'EsNodB', 10, 'maxLinks', 1, ...
%!                     'minLinks', 1, 'progress', false, 'modointer', 'ultrashort');
%! assert(res.channel', {'flat', 'hf:awgn'});
%! assert(isnan(res.theory(1)) && res.theory(2) > 0);
