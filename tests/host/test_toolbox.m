% The user's toolbox (link driver, sweep, pictures) over the built blocks.

%!function assert_png(file)
%!  fid = fopen(file, 'r');
%!  assert(fid >= 0, 'missing picture %s', file);
%!  magic = fread(fid, 8, 'uint8')';
%!  fclose(fid);
%!  assert(magic, [137 80 78 71 13 10 26 10]);
%!endfunction

%!function r = without_timing(r)
%!  r = rmfield(r, 'seconds');
%!endfunction

%!test  # no channel: every stage comes back exactly, and over the whole frame
%! r = hfw_link('channel', 'none');
%! assert(r.frameStart.found, 2 * 5 * 6 + 1);
%! assert(r.frameStart.ok);
%! assert([r.stages.compared], [r.stages.nTransmitted]);
%! assert([r.stages.errors], [0 0 0 0]);
%! assert(r.ber, 0);
%! assert(r.merdB > 40);

%!test  # awgn: noise at the channel's level, BER within bounds of theory,
%!      # and the caller's random stream left as it was
%! rng(123);
%! before = [rand(1, 3), randn(1, 3)];
%! rng(123);
%! r = hfw_link('channel', 'awgn', 'EsNodB', 4);
%! after = [rand(1, 3), randn(1, 3)];
%! assert(after, before);
%! P = 10^(4 / 10);
%! c = r.channel;
%! assert(c.AwgnOut, c.WattersonOutAwgnIn + c.noise);
%! assert(mean(abs(c.noise).^2), 1 / P, 0.03 / P);
%! theory = 0.5 * erfc(sqrt(P / 2));
%! n = r.stages(3).compared;
%! assert(n, numel(r.tx.CodOutInterIn));
%! assert(abs(r.ber - theory) < 5 * sqrt(theory * (1 - theory) / n));
%! assert(abs(r.merdB - 4) < 0.3);
%! % Symbol and bit stages agree with each other: two bits per symbol.
%! assert(r.stages(2).errors >= r.stages(1).errors);
%! assert(r.stages(2).errors <= 2 * r.stages(1).errors);
%! % Same configuration, same link.
%! r2 = hfw_link(r.config);
%! assert(r2.unshuffle.out, r.unshuffle.out);

%!test  # fading conditions: the chain runs end to end and covers the frame
%! for ch = {'bom', 'moderado', 'ruim', 'muito_ruim'}
%!   r = hfw_link('channel', ch{1}, 'EsNodB', 30);
%!   n = numel(r.shaper.out);
%!   assert(size(r.channel.raios), [n, 2]);
%!   assert(numel(r.channel.AwgnOut), n + round(r.channel.RER * 2400 * 5));
%!   assert([r.stages.compared], [r.stages.nTransmitted]);
%! end

%!test  # the frame start is placed on the path it fell on: the delayed path is no miss
%! r = hfw_link('channel', 'bom', 'EsNodB', 20, 'seed', 2, 'receiver', 'hard');   % the frame search's start
%! fs = r.frameStart;
%! assert([fs.found, fs.expected, fs.paths], [67, 61, 61, 67]);
%! assert([fs.path, fs.offset, fs.miss, fs.ok], [2, 0, false, false]);
%! out = evalc('hfw_print_report(r)');
%! assert(! isempty(strfind(out, 'frame start: 67 (expected 61): on path 2, the delayed path')), out);
%! assert(isempty(strfind(out, 'MISS')), out);
%! % Without an output the link prints its table, not its hundred thousand numbers.
%! out = evalc('hfw_link(''channel'', ''none'');');
%! assert(numel(strsplit(out, "\n")) < 12, out);
%! assert(! isempty(strfind(out, 'no noise')), out);
%! % The compact view of the report: a line per field.
%! out = evalc('hfw_print_report(r, ''fields'')');
%! assert(! isempty(strfind(out, '.MultiplexOut')), out);
%! assert(numel(strsplit(out, "\n")) < 170);

%!test  # English condition names stand for the originals; a wrong name lists them all
%! names = {'watterson-good', 'bom'; 'watterson-moderate', 'moderado'; 'watterson-poor', 'ruim'
%!          'watterson-very-poor', 'muito_ruim'; 'poor', 'poor'; 'good', 'good'};
%! for k = 1:rows(names)
%!   assert(hfw_config('channel', names{k, 1}).channel, names{k, 2});
%! end
%! a = hfw_link('channel', 'watterson-poor', 'EsNodB', 15, 'modointer', 'ultrashort');
%! b = hfw_link('channel', 'ruim', 'EsNodB', 15, 'modointer', 'ultrashort');
%! assert(a.unshuffle.out, b.unshuffle.out);
%! try
%!   hfw_link('channel', 'rium');
%!   error('test:noError', 'accepted');
%! catch err
%!   assert(err.identifier, 'hfw:link:badConfig');
%!   % The native check's message (its words are pinned in tests/unit) names the field and the value.
%!   assert(! isempty(strfind(err.message, "field 'channel'")), err.message);
%!   assert(! isempty(strfind(err.message, "got 'rium'")), err.message);
%! end

%!test  # a sweep's own options are told apart from the link's fields
%! cases = {
%!   {'maxlinks', 3},  "did you mean 'maxLinks'"
%!   {'nfram', 2},     "the sweep's options are channels, EsNodB, SNRdB, EbNodB, targetErrors, maxLinks, minLinks"
%!   {'SNRdB', []},    "'SNRdB' must be a non-empty real vector"
%!   {'EbNodB', [], 'SNRdB', 3},  "give the points on one axis"
%! };
%! for k = 1:rows(cases)
%!   try
%!     hfw_ber_sweep(cases{k, 1}{:});
%!     error('test:noError', 'case %d passed', k);
%!   catch err
%!     assert(err.identifier, 'hfw:sweep:badOption');
%!     assert(! isempty(strfind(err.message, cases{k, 2})), err.message);
%!   end
%! end
%! % A plot of something that is no sweep's result says so, before any axis.
%! [id, msg] = hfw_failure(@() hfw_plot_ber(struct(), [tempname() '.png']));
%! assert(id, 'hfw:plot:badArgument');
%! assert(! isempty(strfind(msg, 'argument ''res'': no field ''channel''')), msg);

%!test  # a fading point runs many links by default, and one link claims nothing
%! res = hfw_ber_sweep('channels', {'watterson-poor'}, 'EsNodB', 30, 'targetErrors', 1, ...
%!                     'modointer', 'ultrashort', 'progress', false);
%! assert(res.channel, {'ruim'});
%! assert(res.links, 20);
%! assert(res.berLow <= res.ber && res.ber <= res.berHigh);
%! one = hfw_ber_sweep('channels', {'ruim'}, 'EsNodB', 30, 'maxLinks', 1, ...
%!                     'modointer', 'ultrashort', 'progress', false);
%! assert([one.links, one.berLow, one.berHigh], [1, 0, 1]);

%!test  # a bad configuration fails before any block runs, naming the field
%! cases = {
%!   {'oversamplingFactor', 4, 'channel', 'ruim'},  'oversamplingFactor'
%!   {'channel', 'Ruim'},                            'channel'
%!   {'nfram', 2},                                   'nfram'
%!   {'M', 2, 'N_fixa', 1},                          'N_fixa'
%!   {'modointer', 'Short'},                         'modointer'
%!   {'pulseDelay', 0.25, 'oversamplingFactor', 5},  'pulseDelay'
%!   {'pulseDelay', 300},                            'pulseDelay'
%!   {'EsNodB', NaN},                                'EsNodB'
%!   {'seed', -1},                                   'seed'
%!   {'nframe', [1 2]},                              'nframe'
%!   {'nframe', 1e9},                                'nframe'
%! };
%! % A first block that only says it ran: nothing may reach it.
%! d = tempname();
%! mkdir(d);
%! fid = fopen(fullfile(d, 'hfwModeSetup.m'), 'w');
%! fprintf(fid, 'function m = hfwModeSetup(v)\nerror(''test:blockRan'', ''block ran'');\nend\n');
%! fclose(fid);
%! addpath(d);
%! unwind_protect
%!   for k = 1:rows(cases)
%!     try
%!       hfw_link(cases{k, 1}{:});
%!       error('test:noError', 'case %d passed', k);
%!     catch err
%!       assert(err.identifier, 'hfw:link:badConfig', sprintf('case %d: %s', k, err.message));
%!       assert(! isempty(strfind(err.message, ["'" cases{k, 2} "'"])), err.message);
%!     end
%!   end
%! unwind_protect_cleanup
%!   rmpath(d);
%!   confirm_recursive_rmdir(false, 'local');
%!   rmdir(d, 's');
%! end_unwind_protect

%!test  # the sweep is reproducible, and a point does not depend on the others
%! args = {'EsNodB', [3 6], 'targetErrors', 500, 'maxLinks', 2, 'progress', false};
%! a = hfw_ber_sweep(args{:}, 'seed', 5);
%! b = hfw_ber_sweep(args{:}, 'seed', 5);
%! assert(without_timing(a), without_timing(b));
%! one = hfw_ber_sweep('EsNodB', 6, 'targetErrors', 500, 'maxLinks', 2, 'progress', false, 'seed', 5);
%! assert(one.errors, a.errors(2));
%! c = hfw_ber_sweep(args{:}, 'seed', 6);
%! assert(! isequal(c.errors, a.errors));
%! assert(a.links, [1; 2]);   % 3 dB reaches 500 errors in one link, 6 dB does not
%! assert(a.bits, a.links * 17408);
%! assert(all(a.berLow <= a.ber & a.ber <= a.berHigh));

%!test  # pictures: valid PNG files; the frame search peaks at the start found
%! d = tempname();
%! unwind_protect
%!   r = hfw_link('channel', 'none', 'nframe', 1);
%!   [offsets, c] = hfw_plot_framesearch(r, fullfile(d, 'fs.png'));
%!   [~, k] = max(c);
%!   assert(offsets(k), r.frameStart.found);
%!   assert(c(k) > 0.999);
%!   [before, after] = hfw_plot_constellation(r, fullfile(d, 'const.png'));
%!   assert(numel(before), numel(r.extract.out));
%!   % Descrambled noiseless symbols sit on the quarter-turn points.
%!   assert(abs(after - exp(1i * pi / 2 * r.demod.DemodOutDemapIn)) < 1e-2);
%!   [t, g] = hfw_plot_taps('muito_ruim', fullfile(d, 'taps.png'), 'duration', 0.5);
%!   assert(size(g), [6000, 2]);
%!   res = hfw_ber_sweep('channels', {'awgn', 'none'}, 'EsNodB', [2 5], 'maxLinks', 1, ...
%!                       'progress', false, 'png', fullfile(d, 'ber.png'), ...
%!                       'csv', fullfile(d, 'ber.csv'));
%!   for f = {'fs', 'const', 'taps', 'ber'}
%!     assert_png(fullfile(d, [f{1} '.png']));
%!   end
%!   % Without a file name the picture goes to the screen; with no display to
%!   % draw on, a warning says to give a file name, and the values still come.
%!   if ! have_window_system()
%!     lastwarn('');
%!     [offsets2, c2] = hfw_plot_framesearch(r);
%!     [~, id] = lastwarn();
%!     assert(id, 'hfw:plot:noDisplay');
%!     assert(c2, c);
%!     hfw_plot_ber(res);
%!     [~, id] = lastwarn();
%!     assert(id, 'hfw:plot:noDisplay');
%!   end
%!   lines = strsplit(strtrim(fileread(fullfile(d, 'ber.csv'))), "\n");
%!   assert(numel(lines), 5);
%!   % The columns of hfwsim's CSV (src/chain/sweep.cpp, pointsCsv).
%!   assert(lines{1}, ['channel,EsNodB,links,bits,errors,ber,berLow,berHigh,theory,frameMisses,SNRdB,' ...
%!     'EbNodB,signalSeconds,decodedBits,decodedErrors,decodedEvents,decodedBer,decodedBerLow,' ...
%!     'decodedBerHigh,blocks,blockErrors,bler,blerLow,blerHigh']);
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir(false, 'local');
%!   if exist(d, 'dir'), rmdir(d, 's'); end
%! end_unwind_protect

%!test  # points spread over local worker processes give the serial results
%! args = {'channels', {'awgn', 'none'}, 'EsNodB', [2 6], 'maxLinks', 2, 'targetErrors', 50, ...
%!         'modointer', 'ultrashort', 'progress', false};
%! serial = hfw_ber_sweep(args{:});
%! parallel = hfw_ber_sweep(args{:}, 'workers', 2);
%! serial = rmfield(serial, 'seconds');
%! parallel = rmfield(parallel, 'seconds');
%! assert(isequal(serial, parallel));

%!test  # the equalising receivers: same figures as the native link, equalised symbols drawn
%! r = hfw_link('channel', 'bom', 'EsNodB', 20, 'receiver', 'coherent');
%! assert(r.equalizer.locked, 1);
%! assert(r.ber < 0.01);
%! assert(r.stages(3).compared, 17408);
%! assert(r.unshuffle.out, double(r.llr < 0));
%! assert(r.extract.out, r.equalizer.out);
%! g = hfw_link('channel', 'bom', 'EsNodB', 20, 'receiver', 'genie');
%! assert(g.ber < 0.01);
%! s = hfw_link('channel', 'bom', 'EsNodB', 20, 'seed', 3);
%! assert(s.config.receiver, 'coherent');   % the equalising receiver is the default
%! assert(isfield(s, 'equalizer'));
%! [before, after] = hfw_plot_constellation(r, [tempname() '.png']);
%! assert(before, r.equalizer.out);
%! try
%!   hfw_link('receiver', 'blind');
%!   error('no error');
%! catch err
%!   assert(err.identifier, 'hfw:link:badConfig');
%!   assert(! isempty(strfind(err.message, 'receiver')));
%! end_try_catch

%!test  # the picture: a point without errors is a bound with a legend entry; requirements only where they hold
%! b = [1e-4; 0; 1e-3; 1e-6];
%! res = struct('channel', {{'awgn'; 'awgn'; 'poor'; 'poor'}}, 'SNRdB', [9; 10; 14; 15], 'EsNodB', [9; 10; 14; 15] + 0.97, ...
%!              'ber', b, 'berLow', b / 2, 'berHigh', b * 2 + 1e-6, 'errors', [50; 0; 500; 3], ...
%!              'decodedBer', b, 'decodedBerLow', b / 2, 'decodedBerHigh', b * 2 + 1e-6, 'decodedErrors', [50; 0; 500; 3]);
%! file = [tempname() '.png'];
%! cfg = struct('modointer', 'long', 'codLength', 7, 'receiver', 'coherent');
%! long = hfw_plot_ber(res, file, 'config', cfg);
%! assert(exist(file, 'file'), 2);
%! assert(sum(strcmp(long, 'no error: 95% upper bound')), 1);
%! assert(sum(strncmp(long, 'requirement', 11)), 2);
%! cfg.modointer = 'short';
%! assert(! any(strncmp(hfw_plot_ber(res, file, 'config', cfg), 'requirement', 11)));
%! delete(file);

%!test  # the hard receiver over fading: named in the report, what to expect said once a session
%! clear functions;   % forget what this session has said
%! lastwarn('');
%! r = hfw_link('channel', 'awgn', 'receiver', 'hard', 'modointer', 'ultrashort');
%! assert(lastwarn(), '');
%! for k = 1:2
%!   lastwarn('');
%!   r = hfw_link('channel', 'poor', 'EsNodB', 20, 'receiver', 'hard', 'modointer', 'ultrashort');
%!   [msg, id] = lastwarn();
%!   if k == 1
%!     assert(id, 'hfw:link:hardOverFading');
%!     assert(msg, getfield(hfw_config_fields(), 'messages', 'hardOverFading'));
%!   else
%!     assert(msg, '');
%!   end
%! end
%! assert(! isempty(strfind(evalc('hfw_print_report(r)'), 'receiver hard: symbol timing')));

%!test  # decoded results: every receiver decodes; axes, stop rule and intervals follow hfwsim's rules
%! for rx = {'hard', 'coherent', 'genie'}
%!   r = hfw_link('channel', 'none', 'modointer', 'ultrashort', 'receiver', rx{1});
%!   assert(r.stages(4).name, 'data bits');
%!   assert([r.stages(4).errors, r.decoded.events, r.decoded.blockErrors], [0 0 0]);
%!   assert(r.decoded.bits, r.tx.BitInCodIn);
%! end
%! % Decoder feedback: a noiseless round trip, and the rule on the receiver.
%! t = hfw_link('channel', 'none', 'modointer', 'ultrashort', 'receiver', 'coherent', 'turbo', 2);
%! assert([t.stages(3).errors, t.stages(4).errors], [0 0]);
%! assert(numel(t.varReceiver.priorMean), numel(t.equalizer.out));
%! try
%!   hfw_link('receiver', 'hard', 'turbo', 1);
%!   error('no error');
%! catch err
%!   assert(err.identifier, 'hfw:link:badConfig');
%!   assert(! isempty(strfind(err.message, 'turbo')));
%! end_try_catch
%! % SNR and Eb/N0 convert exactly; the seeds are keyed by the axis and its value.
%! a = hfw_ber_sweep('channels', {'none'}, 'SNRdB', 3, 'maxLinks', 2, 'targetErrors', 0, ...
%!                   'modointer', 'ultrashort', 'progress', false);
%! assert(a.EsNodB, 3 + 10 * log10(1.25));
%! assert(a.SNRdB, 3, 1e-12);
%! assert(a.links, 1);                        % no error target: the minimum of links
%! % No error in 2 links: the upper bound of 3.689 one-bit events over the bits (hfwsim's number).
%! b = hfw_ber_sweep('channels', {'none'}, 'EbNodB', 5, 'maxLinks', 2, 'minLinks', 2, ...
%!                   'modointer', 'ultrashort', 'progress', false);
%! assert([b.links, b.decodedErrors, b.decodedBerLow], [2, 0, 0]);
%! assert(b.decodedBerHigh * b.decodedBits, 3.68888, 1e-4);
%! tx = hfwSender(hfwModeSetup(struct('modointer', 'ultrashort', 'M', 1, 'N_tlc', 0, 'N_fixa', 9, ...
%!   'codLength', 7, 'nFrames', 1, 'seed', 0)), 1, 0);
%! assert(b.EsNodB, 5 + 10 * log10(numel(tx.BitInCodIn) / numel(tx.MultiplexOut)));
%! % Stop on seconds: 'ultrashort' links of known length until minSeconds is reached.
%! c = hfw_ber_sweep('channels', {'none'}, 'EsNodB', 10, 'maxLinks', 50, 'targetErrors', 0, ...
%!                   'minSeconds', 1, 'modointer', 'ultrashort', 'progress', false);
%! assert(c.links, ceil(1 / (numel(tx.MultiplexOut) / 19200)));
%! try
%!   hfw_ber_sweep('SNRdB', 3, 'EbNodB', 4);
%!   error('test:noError', 'accepted');
%! catch err
%!   assert(err.identifier, 'hfw:sweep:badOption');
%!   assert(! isempty(strfind(err.message, 'one axis')), err.message);
%! end

%!test  # one chain: the toolbox and hfwsim give the same numbers for the same configuration and seeds
%! hfwsim = fullfile(fileparts(fileparts(which('hfwLink'))), 'cli', 'hfwsim');
%! assert(exist(hfwsim, 'file') == 2, 'no hfwsim beside the MEX folder: %s', hfwsim);
%! d = tempname();
%! mkdir(d);
%! unwind_protect
%!   a = fullfile(d, 'octave.csv');
%!   b = fullfile(d, 'hfwsim.csv');
%!   hfw_ber_sweep('channels', {'awgn', 'watterson-poor'}, 'SNRdB', [3 9], 'maxLinks', 3, 'minLinks', 1, ...
%!                 'targetErrors', 40, 'modointer', 'ultrashort', 'receiver', 'coherent', 'seed', 7, ...
%!                 'csv', a, 'progress', false);
%!   [status, out] = system(sprintf(['"%s" sweep --channels awgn,watterson-poor --snr 3,9 --links 3 --min-links 1 ' ...
%!     '--target-errors 40 --modointer ultrashort --receiver coherent --seed 7 --threads 2 --quiet --csv "%s"'], hfwsim, b));
%!   assert(status, 0, out);
%!   assert(fileread(a), fileread(b));
%!   j = fullfile(d, 'link.json');
%!   r = hfw_link('channel', 'poor', 'EsNodB', 14, 'receiver', 'coherent', 'modointer', 'ultrashort', 'seed', 3, ...
%!                'frequencyOffsetRange', 50, 'startDelayRange', 0.2);
%!   [status, out] = system(sprintf(['"%s" link --channel poor --EsNodB 14 --receiver coherent ' ...
%!     '--modointer ultrashort --seed 3 --frequencyOffsetRange 50 --startDelayRange 0.2 --json "%s"'], hfwsim, j));
%!   assert(status, 0, out);
%!   n = jsondecode(fileread(j));
%!   assert([n.stages.errors], [r.stages.errors]);
%!   assert([n.stages.compared], [r.stages.compared]);
%!   assert([n.decoded.events, n.decoded.blockErrors], [r.decoded.events, r.decoded.blockErrors]);
%!   assert(n.frameStart.found, r.frameStart.found);
%!   assert(n.merdB, r.merdB, 1e-9 * abs(r.merdB));   % jsondecode may read the last bits otherwise
%!   assert(n.config.channelSeed, r.config.channelSeed);
%!   % What was drawn and what acquisition found: the same record as hfwsim's.
%!   assert(fieldnames(r.acquisition), fieldnames(n.acquisition));
%!   assert(r.acquisition.found, 1);
%!   assert(r.acquisition.modointer, n.acquisition.modointer);
%!   assert(r.acquisition.widBits, n.acquisition.widBits);
%!   for f = {'start', 'frequencyOffset', 'metric', 'countParity', 'probeFit'}
%!     assert(r.acquisition.(f{1}), n.acquisition.(f{1}), 1e-9 * abs(r.acquisition.(f{1})));
%!   end
%!   assert(r.acquisition.frequencyOffset, r.impairments.frequencyOffset, 0.5);
%!   assert(r.impairments.startDelay, n.impairments.startDelay, 1e-9);
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir(false, 'local');
%!   rmdir(d, 's');
%! end_unwind_protect

%!test  # a stop rule that cannot be met is said; the CSV file is checked before any link runs
%! lastwarn('');
%! res = hfw_ber_sweep('EsNodB', 10, 'maxLinks', 2, 'minSeconds', 60, 'modointer', 'ultrashort', 'progress', false);
%! [msg, id] = lastwarn();
%! assert(id, 'hfw:sweep:stopRule');
%! assert(! isempty(strfind(msg, 'minSeconds 60')), msg);
%! assert(res.links, 2);
%! try
%!   hfwSweep(struct('EsNodB', 10, 'links', 1, 'csv', '/proc/no/such/x.csv'));
%!   error('test:noError', 'accepted');
%! catch err
%!   assert(err.identifier, 'hfw:sweep:cannotWrite');
%!   assert(! isempty(strfind(err.message, '/proc/no/such/x.csv')), err.message);
%! end
