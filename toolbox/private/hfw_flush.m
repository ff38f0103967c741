function hfw_flush()
% Shows progress lines at once, also when the output is a pipe.
if exist('OCTAVE_VERSION', 'builtin')
  fflush(stdout);
else
  drawnow('limitrate');
end
end
