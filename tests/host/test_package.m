% The installable Octave package: assembled from the repository, compiled and
% installed by pkg into a scratch prefix, loaded, and used for a link.
% Slow (it compiles every source), so it is a single test. The install runs
% in a separate Octave so that this one's package settings, path and loaded
% MEX files stay as they are.

%!test
%! here = fileparts(file_in_loadpath('test_package.m'));
%! repo = fileparts(fileparts(here));
%! work = tempname();
%! mkdir(work);
%! unwind_protect
%!   [status, out] = system(sprintf('bash "%s" "%s" 2>&1', ...
%!                          fullfile(repo, 'scripts', 'make_package.sh'), work));
%!   assert(status == 0, '%s', out);
%!   tarball = strtrim(out);
%!   assert(exist(tarball, 'file') == 2, '%s', out);
%!
%!   % The package must compute what the tested build computes, to the bit.
%!   r = hfw_link('channel', 'ruim', 'EsNodB', 20, 'receiver', 'hard');
%!   ref = {r.channel.AwgnOut, r.matched.out, r.frameStart.found, r.unshuffle.out};
%!   save('-binary', fullfile(work, 'ref.mat'), 'ref');
%!
%!   script = {
%!     'pkg prefix @WORK@/prefix @WORK@/arch'
%!     'pkg local_list @WORK@/octave_packages'
%!     'pkg install -local @TARBALL@'
%!     'pkg load hfw'
%!     'blocks = {@BLOCKS@};'
%!     'for k = 1:numel(blocks)'
%!     '  w = which(blocks{k});'
%!     '  assert(strncmp(w, ''@WORK@'', @N@) && strcmp(w(end-3:end), ''.mex''), w);'
%!     '  assert(! isempty(strfind(get_help_text(blocks{k}), [blocks{k} ''(''])), blocks{k});'
%!     'end'
%!     'assert(strncmp(which(''hfw_link''), ''@WORK@'', @N@));'
%!     'assert(! isempty(strfind(get_help_text(''hfw_link''), ''REPORT fields'')));'
%!     'r = hfw_link(''channel'', ''none'');'
%!     'assert(all([r.stages.errors] == 0));'
%!     'assert(r.frameStart.ok);'
%!     'r = hfw_link(''channel'', ''ruim'', ''EsNodB'', 20, ''receiver'', ''hard'');'
%!     'load(''@WORK@/ref.mat'');'
%!     'assert(isequal({r.channel.AwgnOut, r.matched.out, r.frameStart.found, r.unshuffle.out}, ref));'
%!     'disp(''package ok'');'
%!   };
%!   file = fullfile(work, 'use_package.m');
%!   fid = fopen(file, 'w');
%!   text = strjoin(script', "\n");
%!   % Every block with an adapter is in the package, with its help text.
%!   adapters = dir(fullfile(repo, 'src', '*', 'hfw*.mex.cpp'));
%!   blocks = strjoin(cellfun(@(f) ["'" f(1:end-8) "'"], {adapters.name}, 'UniformOutput', false), ', ');
%!   text = strrep(text, '@BLOCKS@', blocks);
%!   text = strrep(strrep(strrep(text, '@WORK@', work), '@TARBALL@', tarball), '@N@', num2str(numel(work)));
%!   fputs(fid, [text "\n"]);
%!   fclose(fid);
%!   octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
%!   [status, out] = system(sprintf('cd "%s" && "%s" --norc --no-gui --quiet --no-window-system "%s" 2>&1', ...
%!                          work, octave, file));
%!   assert(status == 0 && ! isempty(strfind(out, 'package ok')), '%s', out);
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir(false, 'local');
%!   rmdir(work, 's');
%! end_unwind_protect
