function hfw_plot_ber(res, file)
% HFW_PLOT_BER  Plot coded-bit BER against Es/N0 into a PNG file.
%
%   hfw_plot_ber(res, file)
%
%   RES is the result of hfw_ber_sweep. Draws one curve per channel on a
%   logarithmic BER axis, with the 95% interval of every point as an error
%   bar, and overlays the theoretical hard-decision curve
%   Q(sqrt(Es/N0)) = 0.5*erfc(sqrt(Es/N0 / 2)) when the sweep holds 'awgn'.
%   Points without errors cannot be drawn on a logarithmic axis and are
%   left out. FILE is written as PNG (800-by-500 pixels); its folder is
%   created when missing. Works without a display.
%
%   Example:
%     res = hfw_ber_sweep('EsNodB', 0:2:8, 'maxLinks', 3);
%     hfw_plot_ber(res, 'ber.png');
%
%   See also hfw_ber_sweep.

fig = hfw_png_open(8, 5);
ax = axes('parent', fig);
hold(ax, 'on');
channels = unique(res.channel, 'stable');
markers = {'o', 's', 'd', '^', 'v', 'x'};
labels = {};
for c = 1:numel(channels)
  k = strcmp(res.channel, channels{c}) & res.errors > 0;
  if ~any(k)
    continue;
  end
  x = res.EsNodB(k);
  y = res.ber(k);
  h = errorbar(ax, x, y, y - res.berLow(k), res.berHigh(k) - y);
  set(h, 'marker', markers{mod(c - 1, numel(markers)) + 1}, 'linestyle', '-');
  labels{end + 1} = channels{c}; %#ok<AGROW>
end
if any(strcmp(res.channel, 'awgn'))
  e = linspace(min(res.EsNodB), max(res.EsNodB), 200);
  plot(ax, e, 0.5 * erfc(sqrt(10.^(e / 10) / 2)), 'k--');
  labels{end + 1} = 'theory, QPSK hard decision';
end
set(ax, 'yscale', 'log');
xlim(ax, [min(res.EsNodB) - 0.5, max(res.EsNodB) + 0.5]);
grid(ax, 'on');
xlabel(ax, 'E_s/N_0 (dB)');
ylabel(ax, 'coded-bit error rate');
title(ax, 'Coded-bit BER');
if ~isempty(labels)
  legend(ax, labels, 'location', 'southwest');
end
hold(ax, 'off');
hfw_png_close(fig, file);
end
