% hfw_threshold against hfwsim's threshold reader: the same rule, word for
% word, on the stored curves; its own arguments.

%!function hfwsim = native ()
%! hfwsim = fullfile(getenv('HFW_REPORT_DIR'), 'cli', 'hfwsim');

%!test  # every stored curve (and a file of longer runs over its first) reads as hfwsim reads it
%! here = fileparts(file_in_loadpath('test_threshold.m'));
%! curves = fullfile(fileparts(fileparts(here)), 'docs', 'curves');
%! files = dir(fullfile(curves, 'decoded_*.csv'));
%! sets = cellfun(@(f) {fullfile(curves, f)}, {files.name}, 'UniformOutput', false);
%! sets{end + 1} = {fullfile(curves, 'decoded_poor_genie_K7.csv'), fullfile(curves, 'decoded_poor_genie_K7_12dB.csv')};
%! for k = 1:numel(sets)
%!   [status, out] = system(sprintf('"%s" threshold --brief %s', native(), sprintf('"%s" ', sets{k}{:})));
%!   assert(status, 0);
%!   rows = strsplit(strtrim(out), "\n");
%!   t = hfw_threshold(sets{k});
%!   assert(numel(t), numel(rows));
%!   for j = 1:numel(rows)
%!     f = strsplit(rows{j}, "\t");
%!     assert({t(j).channel, t(j).text}, f([1 2]));
%!     assert(t(j).value, str2double(f{4}), -1e-9);   % hfwsim prints 10 digits
%!   end
%! end

%!test  # a sweep's result; what is said where the points do not bracket the target; bad arguments
%! res = struct('channel', {{'a'; 'a'; 'b'; 'b'; 'c'}}, 'SNRdB', [2; 1; 1; 2; 1], ...
%!              'decodedBer', [1e-6; 1e-4; 1e-6; 1e-7; 1e-3], 'decodedBerLow', [0; 1e-5; 0; 0; 1e-4], ...
%!              'decodedBerHigh', [1e-5; 1e-3; 3e-6; 4e-7; 2e-3]);
%! t = hfw_threshold(res);
%! assert({t.channel}, {'a', 'b', 'c'});
%! assert(t(1).value, 1.5, 1e-12);
%! assert([t(1).low, t(1).high], [1, Inf]);
%! assert(t(1).text, '1.5 dB (1.0 to above 2)');
%! assert({t(2).text, t(3).text}, {'below the first point (1 dB)', 'not reached by 1 dB'});
%! assert(isnan([t(2).value, t(3).value]));
%! assert(! isempty(strfind(evalc('hfw_threshold(res)'), '1.5 dB (1.0 to above 2)')));
%! u = hfw_threshold(res, 'target', 1e-3);
%! assert(u(1).where, 'below the first point');
%! cases = {{struct('channel', {{'a'}})}, 'no field ''SNRdB'''
%!          {res, 'target', 2}, 'option ''target'''
%!          {res, 'axis', 'snr'}, 'option ''axis'''
%!          {res, 'tagret', 1}, 'unknown option'
%!          {'/nonexistent/x.csv'}, 'cannot read ''/nonexistent/x.csv'''};
%! for k = 1:rows(cases)
%!   [id, msg] = hfw_failure(@() hfw_threshold(cases{k, 1}{:}));
%!   assert(strncmp(id, 'hfw:threshold:', 14), id);
%!   assert(! isempty(strfind(msg, cases{k, 2})), msg);
%! end
