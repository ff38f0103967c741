function ok = hfw_can_show(file, caller)
% True when a picture has somewhere to go: a file name, or a display to show
% it on. Otherwise warns (hfw:plot:noDisplay) that a file name is needed, and
% the caller computes its results without drawing.
ok = ~isempty(file) || have_display();
if ~ok
  warning('hfw:plot:noDisplay', ...
    ['%s: no display to draw on; give a file name to write the picture as a PNG, ' ...
     'for example %s(..., ''picture.png'')'], caller, caller);
end
end

function ok = have_display()
if exist('OCTAVE_VERSION', 'builtin')
  ok = have_window_system();
else
  ok = usejava('desktop') || feature('ShowFigureWindows');
end
end
