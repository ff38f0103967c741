% The toolbox's signal files: hfw_write_signal, hfw_read_signal and
% hfw_receive over the native runner (hfwsim), in both families.

%!shared dir
%! dir = tempname();
%! mkdir(dir);

%!test  # bursts written from a configuration and received: every burst, its WID, no errors
%! for f = {'t.sigmf-meta', 't.wav'}
%!   file = fullfile(dir, f{1});
%!   info = hfw_write_signal(file, struct('EsNodB', 25, 'seed', 3, 'waveform', 8), 'bursts', 2, ...
%!                           'modes', 'short/9,10/ultrashort/7', ...
%!                           'offset', [-75 75], 'gap', [0.1 0.3]);
%!   assert(info.rate, 96000);
%!   r = hfw_receive(file, 'seed', 3, 'demapper', 'exact');
%!   assert(numel(r.bursts), 2);
%!   assert({r.bursts.modointer}, {'short', 'ultrashort'});
%!   assert([r.bursts.waveform], [8 10]);
%!   assert([r.bursts.codLength], [9 7]);
%!   assert([r.bursts.bitErrors], [0 0]);
%!   assert(numel(r.bursts(1).decoded), r.bursts(1).bits);
%!   assert(all(abs([r.bursts.carrierHz]) <= 75.5));
%! end

%!test  # samples of one's own: SigMF exactly (single precision), audio through the passband and back
%! rate = 96000;
%! t = (0:47999).' / rate;
%! x = 0.5 * exp(2i * pi * 3000 * t) + 0.25 * exp(-2i * pi * 9000 * t);
%! file = fullfile(dir, 'own.sigmf-meta');
%! hfw_write_signal(file, x, rate, 'centre', 7.1e6);
%! [y, info] = hfw_read_signal(file);
%! assert(y, double(single(x)));
%! assert(info.centre, 7.1e6);
%! assert(info.meta.xGlobal.core_datatype, 'cf32_le');
%! wav = fullfile(dir, 'own.wav');
%! w = hfw_write_signal(wav, x, rate, 'rate', 192000, 'sampleFormat', 'float');
%! assert([w.rate w.samples], [192000 96000]);
%! [z, info] = hfw_read_signal(wav);
%! assert(info.rate, 96000);
%! k = 2000:46000;
%! assert(max(abs(z(k) - x(k))) < 1e-3);

%!test  # bad files and bad calls: the native message, and nothing written
%! wav = fullfile(dir, 'low.wav');
%! x = zeros(1000, 1);
%! try
%!   hfw_write_signal(wav, x, 96000, 'rate', 48000);
%!   error('no error');
%! catch e
%!   assert(e.identifier, 'hfw:signal:failed');
%!   assert(!isempty(strfind(e.message, 'a sample rate above 51840 Hz is needed')));
%! end
%! assert(!exist(wav, 'file'));
%! meta = fullfile(dir, 'lie.sigmf-meta');
%! hfw_write_signal(meta, complex(ones(100, 1)), 96000);
%! txt = strrep(fileread(meta), '"hfw:sample_count":100', '"hfw:sample_count":200');
%! fid = fopen(meta, 'w'); fputs(fid, txt); fclose(fid);
%! try
%!   hfw_read_signal(meta);
%!   error('no error');
%! catch e
%!   assert(!isempty(strfind(e.message, '"hfw:sample_count" says 200 samples')));
%! end
%!error <unknown option 'speed'> hfw_read_signal('x.wav', 'speed', 2)
%!error <RATE must be a positive number> hfw_write_signal('x.sigmf', ones(3, 1), -1)
%!error <unknown option> hfw_receive('x.wav', 'bogus', 1)
%!error <field 'demapper': must be one of 'maxlog', 'exact'; got 'max-log'> hfw_receive('x.wav', 'demapper', 'max-log')
%!error <option 'demapper' must be a name> hfw_receive('x.wav', 'demapper', 1)

%!test
%! confirm_recursive_rmdir(false, 'local');
%! rmdir(dir, 's');
