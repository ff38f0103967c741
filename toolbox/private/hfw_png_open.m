function fig = hfw_png_open(widthInches, heightInches)
% An invisible figure to draw a picture into, printable without a display
% (octave-cli and batch runs included). Close it with hfw_png_close.
if nargin < 1, widthInches = 8; end
if nargin < 2, heightInches = 5; end
if exist('OCTAVE_VERSION', 'builtin')
  % Without a display only the gnuplot toolkit can render; it warns that it
  % is little maintained, which says nothing useful to someone who just
  % wants a PNG file. The caller's warning settings are put back.
  saved = warning('off', 'Octave:gnuplot-graphics');
  restore = onCleanup(@() warning(saved));
  fig = figure('visible', 'off');
  if isempty(getenv('DISPLAY')) && any(strcmp(available_graphics_toolkits(), 'gnuplot'))
    graphics_toolkit(fig, 'gnuplot');
  end
else
  fig = figure('visible', 'off');
end
set(fig, 'paperunits', 'inches', 'paperposition', [0 0 widthInches heightInches]);
end
