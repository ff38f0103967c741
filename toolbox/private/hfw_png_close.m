function hfw_png_close(fig, file)
% With a FILE: writes the figure to it as a PNG image (100 dots per inch) and
% closes it, also when printing fails. Without one: leaves the figure on the
% screen.
if nargin < 2 || isempty(file)
  drawnow();
  return;
end
closer = onCleanup(@() close(fig));
folder = fileparts(file);
if ~isempty(folder) && ~exist(folder, 'dir')
  mkdir(folder);
end
print(fig, '-dpng', '-r100', file);
end
