function [before, after] = hfw_plot_constellation(report, file, maxPoints)
% HFW_PLOT_CONSTELLATION  Received data symbols before and after descrambling.
%
%   hfw_plot_constellation(report)         draws on the screen
%   hfw_plot_constellation(report, file)   writes the picture to FILE (PNG)
%   hfw_plot_constellation(report, file, maxPoints)
%   [before, after] = hfw_plot_constellation(...)
%
%   REPORT is the result of hfw_link. Left: the received data symbols
%   (report.extract.out, one sample per symbol after the matched filter;
%   with 'receiver' 'coherent' or 'genie', the equalised symbols) with the
%   transmit constellation; the scrambler spreads them over all
%   its points. Right: the same symbols rotated back by the scrambler
%   (symbol j of every data block by -45 degrees times scrambler value j),
%   with the 2^bitsToSym points the demodulator decides among. At most
%   MAXPOINTS symbols (default 4000, evenly spread over the frame) are
%   drawn. FILE is written as PNG, also without a display; without FILE
%   (or with '') the picture opens in a figure window. BEFORE and AFTER
%   return all symbols, not only those drawn.
%
%   Example:
%     r = hfw_link('channel', 'awgn', 'EsNodB', 12);
%     hfw_plot_constellation(r, 'constellation.png');
%
%   See also hfw_link.

if nargin < 2
  file = '';
end
if nargin < 3
  maxPoints = 4000;
end
m = report.milstd;
before = report.extract.out;
n = numel(before);
pos = mod((0:n - 1)', m.dataLength) + 1;
after = before .* exp(-1i * pi * m.scrambler(pos) / 4);
ideal = exp(1i * 2 * pi * (0:2^m.bitsToSym - 1)' / 2^m.bitsToSym);

if ~hfw_can_show(file, 'hfw_plot_constellation')
  if nargout == 0
    clear before after   % no flood of numbers when called as a command
  end
  return;
end
pick = unique(round(linspace(1, n, min(n, maxPoints))));
fig = hfw_png_open(10, 5, file);
c = report.config;
what = 'received';
if isfield(c, 'receiver') && any(strcmp(c.receiver, {'coherent', 'genie'}))
  what = sprintf('equalised, %s', c.receiver);
end
draw(subplot(1, 2, 1, 'parent', fig), before(pick), m.constellation, ...
  sprintf('%s (%s, %g dB)', what, c.channel, c.EsNodB));
draw(subplot(1, 2, 2, 'parent', fig), after(pick), ideal, 'descrambled');
hfw_png_close(fig, file);
if nargout == 0
  clear before after
end
end

function draw(ax, z, points, name)
plot(ax, real(z), imag(z), '.', 'markersize', 4);
hold(ax, 'on');
plot(ax, real(points), imag(points), 'r+', 'markersize', 12, 'linewidth', 2);
hold(ax, 'off');
r = max([1.5; abs(z(isfinite(z)))]);
r = min(r, 3);
axis(ax, [-r r -r r]);
axis(ax, 'square');
grid(ax, 'on');
xlabel(ax, 'in-phase');
ylabel(ax, 'quadrature');
title(ax, name);
end
