function hfw_fuzz(mexdir, ncalls, batch, seed)
  % Host-level fuzzer: runs ncalls mutated calls of every deliverable in child
  % octave-cli processes, batch calls per child, and fails on any abnormal exit
  % of a child (a crash of the host). Prints calls, errors and crashes.
  %   octave-cli --eval "hfw_fuzz('build/mex', 100000, 2000, 1)"
  if nargin < 2, ncalls = 2000; end
  if nargin < 3, batch = 500; end
  if nargin < 4, seed = 1; end
  here = fileparts(mfilename('fullpath'));
  octave = fullfile(OCTAVE_HOME, 'bin', 'octave-cli');
  total = 0; errors = 0; successes = 0; crashes = 0; moved = 0;
  nb = ceil(ncalls / batch);
  for b = 1:nb
    n = min(batch, ncalls - (b - 1) * batch);
    stats = [tempname() '.txt'];
    cmd = sprintf(['ulimit -v 8000000; "%s" --norc --no-gui --quiet --eval ' ...
                   '"addpath(''%s''); addpath(''%s''); addpath(''%s''); hfw_fuzz_batch(%d, %d, ''%s'')" > /dev/null 2>&1'], ...
                  octave, mexdir, here, fullfile(here, '..', 'host'), seed * 100000 + b, n, stats);
    status = system(cmd);
    if status != 0 || ! exist(stats, 'file')
      crashes++;
      fprintf('batch %d (seed %d): child ended abnormally (status %d)\n', b, seed * 100000 + b, status);
      total += n;
    else
      s = load(stats);
      total += s(1); errors += s(2); successes += s(3); moved += s(4);
      delete(stats);
    end
  end
  printf('%d calls, %d errors, %d successes, %d crashes, %d generator changes\n', ...
         total, errors, successes, crashes, moved);
  if crashes > 0 || moved > 0
    error('hfw:fuzz:failed', '%d crashes, %d generator changes', crashes, moved);
  end
end
