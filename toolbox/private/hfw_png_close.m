function hfw_png_close(fig, file)
% Writes the figure to FILE as a PNG image (100 dots per inch) and closes it,
% also when printing fails.
closer = onCleanup(@() close(fig));
folder = fileparts(file);
if ~isempty(folder) && ~exist(folder, 'dir')
  mkdir(folder);
end
print(fig, '-dpng', '-r100', file);
end
