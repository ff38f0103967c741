function [offsets, c] = hfw_plot_framesearch(report, file, halfWidth)
% HFW_PLOT_FRAMESEARCH  Frame-search correlation around the frame start.
%
%   hfw_plot_framesearch(report)         draws on the screen
%   hfw_plot_framesearch(report, file)   writes the picture to FILE (PNG)
%   hfw_plot_framesearch(report, file, halfWidth)
%   [offsets, c] = hfw_plot_framesearch(...)
%
%   REPORT is the result of hfw_link. For every candidate start sample e
%   within HALFWIDTH samples of the start found by hfwFrameLock and of the
%   start of every channel path (default
%   4*oversamplingFactor, four symbols each side; clipped to the searched
%   window 1..512*oversamplingFactor) computes the modulus of the
%   correlation coefficient between the 512 samples e, e+L, ..., e+511*L of
%   the matched-filter output and the first 512 preamble symbols (means
%   removed, normalised by both norms, so 1 is a perfect match whatever the
%   level and phase). Draws it against e, marking the start found and the
%   start expected, and where each channel path begins (the delayed path of
%   a fading condition correlates too, and is the stronger one while its
%   fade is the shallower). When no start was found the window is centred
%   on the expected one. OFFSETS and C return the values drawn. FILE is
%   written as PNG, also without a display; without FILE (or with '') the
%   picture opens in a figure window.
%
%   Example:
%     r = hfw_link('channel', 'ruim', 'EsNodB', 20);
%     hfw_plot_framesearch(r, 'framesearch.png');
%
%   See also hfw_link, hfwFrameLock.

L = report.config.oversamplingFactor;
if nargin < 2
  file = '';
end
if nargin < 3
  halfWidth = 4 * L;
end
fs = report.frameStart;
centre = fs.found;
if isempty(centre)
  centre = fs.expected;
end
x = report.matched.out;
span = centre;
if isfield(fs, 'paths')
  span = [centre, fs.paths];   % both paths in view
end
offsets = (max(1, min(span) - halfWidth):min(512 * L, max(span) + halfWidth))';
offsets = offsets(offsets + 511 * L <= numel(x));
y = report.milstd.preambleFrame(1:512);
y = y - mean(y);
ny = norm(y);
r = (0:511)' * L;
c = zeros(numel(offsets), 1);
for k = 1:numel(offsets)
  seg = x(r + offsets(k));
  seg = seg - mean(seg);
  c(k) = min(1, abs(seg' * y) / (norm(seg) * ny));
end

if ~hfw_can_show(file, 'hfw_plot_framesearch')
  if nargout == 0
    clear offsets c   % no flood of numbers when called as a command
  end
  return;
end
fig = hfw_png_open(8, 5, file);
ax = axes('parent', fig);
plot(ax, offsets, c, 'o-');
hold(ax, 'on');
plot(ax, [fs.expected fs.expected], [0 1.05], 'k--');
labels = {'|correlation|', sprintf('expected %d (path 1)', fs.expected)};
if isfield(fs, 'paths') && numel(fs.paths) > 1
  plot(ax, [fs.paths(2) fs.paths(2)], [0 1.05], 'm-.');
  labels{end + 1} = sprintf('path 2 starts %d', fs.paths(2));
end
if ~isempty(fs.found)
  plot(ax, [fs.found fs.found], [0 1.05], 'r:');
  labels{end + 1} = sprintf('found %d', fs.found);
end
hold(ax, 'off');
axis(ax, [offsets(1) - 0.5, offsets(end) + 0.5, 0, 1.05]);
grid(ax, 'on');
xlabel(ax, 'candidate start sample');
ylabel(ax, '|correlation coefficient|');
title(ax, sprintf('frame search, %s at %g dB', report.config.channel, report.config.EsNodB), ...
  'interpreter', 'none');
legend(ax, labels, 'location', 'northeast');
hfw_png_close(fig, file);
if nargout == 0
  clear offsets c
end
end
