function out = hfw_sim_run(args)
% HFW_SIM_RUN  Run the native runner hfwsim with ARGS (a cell of strings);
% return what it printed, or raise its message as an error. The runner is
% $HFW_SIM when set, hfwsim on the PATH, or the build's cli/hfwsim beside
% the MEX folder.
  sim = getenv('HFW_SIM');
  if isempty(sim)
    sim = file_in_path(getenv('PATH'), 'hfwsim');
  end
  if isempty(sim)
    mexdir = fileparts(which('hfwModeSetup'));
    sim = fullfile(mexdir, '..', 'cli', 'hfwsim');
    if ~exist(sim, 'file')
      error('hfw:signal:noRunner', ['hfw: the native runner hfwsim was not found (set HFW_SIM to its path, ', ...
            'or put it on the PATH)']);
    end
  end
  cmd = ['"' sim '"'];
  for k = 1:numel(args)
    cmd = [cmd ' ''' strrep(args{k}, '''', '''\''''') ''''];
  end
  [status, out] = system([cmd ' 2>&1']);
  if status ~= 0
    error('hfw:signal:failed', '%s', strtrim(out));
  end
end
