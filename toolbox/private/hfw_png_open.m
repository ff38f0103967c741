function fig = hfw_png_open(widthInches, heightInches, file)
% A figure to draw a picture into. With a FILE, an invisible figure that
% prints without a display (octave-cli and batch runs included); without one
% (empty or missing), a visible figure on the screen. Finish it with
% hfw_png_close.
if nargin < 1, widthInches = 8; end
if nargin < 2, heightInches = 5; end
if nargin < 3, file = ''; end
toFile = ~isempty(file);
visible = 'off';
if ~toFile
  visible = 'on';
end
if exist('OCTAVE_VERSION', 'builtin')
  % Without a display only the gnuplot toolkit can render; it warns that it
  % is little maintained, which says nothing useful to someone who just
  % wants a picture. The caller's warning settings are put back.
  saved = warning('off', 'Octave:gnuplot-graphics');
  restore = onCleanup(@() warning(saved));
  fig = figure('visible', visible);
  if toFile && isempty(getenv('DISPLAY')) && any(strcmp(available_graphics_toolkits(), 'gnuplot'))
    graphics_toolkit(fig, 'gnuplot');
  end
else
  fig = figure('visible', visible);
end
set(fig, 'paperunits', 'inches', 'paperposition', [0 0 widthInches heightInches]);
end
