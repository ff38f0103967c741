% Memory: thousands of succeeding and failing calls leave resident memory
% stable; an allocation the machine cannot satisfy ends the call with a clear
% error and leaves the host usable.

%!function kb = rss_kb()
%!  t = fileread('/proc/self/status');
%!  kb = str2double(regexp(t, 'VmRSS:\s*(\d+)', 'tokens', 'once'){1});
%!endfunction

%!test  # leak check: every deliverable, succeeding and failing, in one process
%! [specs, valid] = hfw_arg_specs();
%! names = fieldnames(valid);
%! function run_round(names, valid)
%!   for d = 1:numel(names)
%!     args = valid.(names{d});
%!     r = feval(names{d}, args{:});            % succeeds
%!     try, feval(names{d}, args{1:end-1}); catch, end   % count error
%!     bad = args; bad{1} = single(1);
%!     try, feval(names{d}, bad{:}); catch, end          % import error
%!     bad = args; if isstruct(bad{end}), bad{end} = rmfield(bad{end}, fieldnames(bad{end}){1}); end
%!     try, feval(names{d}, bad{:}); catch, end          % record error
%!   end
%!   m = valid.hfwSender{1};
%!   try, hfwSender(m, 1.5, 1); catch, end               % fails after seeding
%!   try, hfwModeSetup(setfield(valid.hfwModeSetup{1}, 'M', 0)); catch, end  % program message
%! endfunction
%! for k = 1:20, run_round(names, valid); end            % warm-up
%! n = 300;
%! calls = n * (4 * numel(names) + 2);
%! growth = zeros(1, 3);
%! for block = 1:3
%!   before = rss_kb();
%!   for k = 1:n, run_round(names, valid); end
%!   growth(block) = rss_kb() - before;
%! end
%! printf('leak check: 3 x %d calls, resident memory %+d, %+d, %+d kB\n', calls, growth);
%! % The host settles during the first block. A leak grows in every block;
%! % the heap's own one-time steps (a new chunk, about 1.3 MB, seen once in
%! % the second block) do not, so the smaller growth of the last two blocks
%! % is checked: 20 bytes a call, what a leak of one small block a call costs.
%! limit = 20 * calls / 1024;
%! assert(min(growth(2:3)) < limit, sprintf('resident memory grew by %d and %d kB over %d calls each (limit %d kB)', growth(2), growth(3), calls, round(limit)));

%!test  # out of memory: a clear error, and the host goes on
%! here = fileparts(which('hfw_arg_specs'));
%! mexdir = fileparts(which('hfwModeSetup'));
%! script = [tempname() '.m'];
%! fid = fopen(script, 'w');
%! fprintf(fid, 'addpath(''%s'');\n', mexdir);
%! fprintf(fid, 'vs = struct(''rolloffFactor'', 0.35, ''pulseDelay'', 1, ''oversamplingFactor'', 2e8);\n');
%! fprintf(fid, 'try, hfwPulseShaper(complex(1, 1), vs); disp(''no error''); catch e, disp(e.identifier); disp(e.message); end\n');
%! fprintf(fid, 'm = hfwModeSetup(struct(''modointer'',''short'',''M'',1,''N_tlc'',0,''N_fixa'',9,''codLength'',7,''nFrames'',1,''seed'',0));\n');
%! fprintf(fid, 'printf(''still usable: %%d\\n'', m.interLength);\n');
%! fclose(fid);
%! octave = fullfile(OCTAVE_HOME, 'bin', 'octave-cli');
%! [status, out] = system(sprintf('ulimit -v 2500000; "%s" --norc --quiet "%s" 2>&1', octave, script));
%! delete(script);
%! assert(! isempty(strfind(out, 'hfw:runtime:outOfMemory')), out);
%! assert(! isempty(strfind(out, 'still usable: 17408')), out);
