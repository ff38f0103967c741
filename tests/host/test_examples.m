% Every example a user is shown runs: the Example sections of the help texts
% (blocks and toolbox), the octave blocks of README.md and the guide pages
% under docs/, and their sh blocks of hfwsim commands (other sh blocks are
% recipes: builds, installs, benchmarks). A block whose info string says
% "norun" is left out (long sweeps, MPI, a package to install first).
% Examples run in a scratch folder where build/mex, build/cli and toolbox
% lead to the tested build, so the pages' relative paths hold.

%!function repo = repo_root ()
%! repo = fileparts(fileparts(fileparts(file_in_loadpath('test_examples.m'))));

%!function work = scratch ()
%! % A scratch folder laid out as the repository root is.
%! work = tempname();
%! mkdir(fullfile(work, 'build'));
%! mex = fileparts(file_in_loadpath('hfw_config_fields.m'));
%! symlink(mex, fullfile(work, 'build', 'mex'));
%! symlink(fullfile(getenv('HFW_REPORT_DIR'), 'cli'), fullfile(work, 'build', 'cli'));
%! symlink(fullfile(repo_root(), 'toolbox'), fullfile(work, 'toolbox'));
%! symlink(fullfile(repo_root(), 'docs'), fullfile(work, 'docs'));

%!function code = help_examples (name)
%! % The lines of each Example section of NAME's help (its code is indented
%! % further than the prose), and whether it takes r from hfw_link.
%! lines = strsplit(get_help_text(name), "\n");
%! code = {};
%! k = 1;
%! while k <= numel(lines)
%!   if ! isempty(regexp(lines{k}, '^\s*Example', 'once'))
%!     head = lines{k};
%!     block = {};
%!     k = k + 1;
%!     while k <= numel(lines) && (isempty(strtrim(lines{k})) || ! isempty(regexp(lines{k}, '^\s{5}', 'once')))
%!       block{end + 1} = lines{k};
%!       k = k + 1;
%!     end
%!     if ! isempty(strfind(head, 'r from hfw_link'))
%!       rx = ifelse_text(! isempty(strfind(head, '''receiver'', ''hard''')), ', ''receiver'', ''hard''', '');
%!       block = [{['r = hfw_link(''modointer'', ''ultrashort''' rx ');']}, block];
%!     end
%!     code{end + 1} = strjoin(block, "\n");
%!   else
%!     k = k + 1;
%!   end
%! end

%!function t = ifelse_text (c, a, b)
%! if c
%!   t = a;
%! else
%!   t = b;
%! end

%!function [octave, shell] = page_examples (file)
%! % The page's octave blocks (one text, in page order) and sh blocks, norun left out.
%! lines = strsplit(fileread(file), "\n");
%! octave = {};
%! shell = {};
%! k = 1;
%! while k <= numel(lines)
%!   fence = regexp(lines{k}, '^```(\w+)(.*)$', 'tokens', 'once');
%!   k = k + 1;
%!   if isempty(fence)
%!     continue;
%!   end
%!   block = {};
%!   while k <= numel(lines) && ! strncmp(lines{k}, '```', 3)
%!     block{end + 1} = lines{k};
%!     k = k + 1;
%!   end
%!   k = k + 1;
%!   if ! isempty(strfind(fence{2}, 'norun'))
%!     continue;
%!   end
%!   switch fence{1}
%!     case 'octave'
%!       octave{end + 1} = strjoin(block, "\n");
%!     case 'sh'
%!       % hfwsim commands only: each line that starts a command runs hfwsim.
%!       starts = {};
%!       for j = 1:numel(block)
%!         line = strtrim(block{j});
%!         if isempty(line) || line(1) == '#' || (j > 1 && ! isempty(block{j - 1}) && block{j - 1}(end) == '\')
%!           continue;
%!         end
%!         starts{end + 1} = line;
%!       end
%!       if ! isempty(starts) && all(! cellfun(@isempty, regexp(starts, '^(build/cli/)?hfwsim ', 'once')))
%!         shell{end + 1} = strjoin(block, "\n");
%!       end
%!   end
%! end

%!function run_code (code, where)
%! % In a workspace of its own; the output is not the test's.
%! try
%!   evalc(code);
%! catch err
%!   error('%s: %s\n--- the example:\n%s', where, err.message, code);
%! end

%!test  # every Example of the blocks' and the toolbox's help texts
%! here = pwd();
%! work = scratch();
%! set(0, 'defaultfigurevisible', 'off');
%! unwind_protect
%!   cd(work);
%!   names = [strrep({dir(fullfile(repo_root(), 'packaging', 'mexhelp', 'hfw*.m')).name}, '.m', ''), ...
%!            strrep({dir(fullfile(repo_root(), 'toolbox', 'hfw_*.m')).name}, '.m', '')];
%!   ran = 0;
%!   for n = 1:numel(names)
%!     examples = help_examples(names{n});
%!     for e = 1:numel(examples)
%!       run_code(examples{e}, sprintf('help %s, example %d', names{n}, e));
%!       ran = ran + 1;
%!     end
%!   end
%!   assert(ran >= 20);   % the parser found the sections
%! unwind_protect_cleanup
%!   close all;
%!   cd(here);
%!   confirm_recursive_rmdir(false, 'local');
%!   rmdir(work, 's');
%! end_unwind_protect

%!test  # every octave and sh block of README.md and docs/*.md, page by page in page order
%! here = pwd();
%! work = scratch();
%! set(0, 'defaultfigurevisible', 'off');
%! pages = [{fullfile(repo_root(), 'README.md')}, ...
%!          cellfun(@(f) fullfile(repo_root(), 'docs', f), {dir(fullfile(repo_root(), 'docs', '*.md')).name}, ...
%!                  'UniformOutput', false)];
%! path = getenv('PATH');
%! unwind_protect
%!   cd(work);
%!   setenv('PATH', [fullfile(work, 'build', 'cli') pathsep() path]);
%!   for p = 1:numel(pages)
%!     [octave, shell] = page_examples(pages{p});
%!     if ! isempty(octave)
%!       run_code(strjoin(octave, "\n"), pages{p});
%!     end
%!     for s = 1:numel(shell)
%!       [status, out] = system(sprintf('bash -euo pipefail -c %s 2>&1', ["'" strrep(shell{s}, "'", "'\\''") "'"]));
%!       assert(status == 0, '%s: the sh example\n%s\nfailed:\n%s', pages{p}, shell{s}, out);
%!     end
%!   end
%! unwind_protect_cleanup
%!   setenv('PATH', path);
%!   close all;
%!   cd(here);
%!   confirm_recursive_rmdir(false, 'local');
%!   rmdir(work, 's');
%! end_unwind_protect
