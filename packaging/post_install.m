function post_install(desc)
% Puts the help text of every compiled block next to its MEX file. Help for
% a MEX file is read from an M-file of the same name in the same folder
% (where the MEX file takes precedence when called); pkg itself would put
% M-files in the package's other folder, where they would not be found.
helps = dir(fullfile('mexhelp', 'hfw*.m'));
mex = dir(fullfile(desc.archprefix, '*', 'hfwModeSetup.mex'));
if isempty(mex)
  error('hfw: post_install: the compiled blocks are not in %s', desc.archprefix);
end
archdir = mex(1).folder;
for k = 1:numel(helps)
  [ok, msg] = copyfile(fullfile('mexhelp', helps(k).name), archdir);
  if ~ok
    error('hfw: post_install: cannot copy %s to %s: %s', helps(k).name, archdir, msg);
  end
end
end
