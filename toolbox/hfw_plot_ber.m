function hfw_plot_ber(res, file)
% HFW_PLOT_BER  Plot coded-bit BER against Es/N0, on the screen or into a PNG file.
%
%   hfw_plot_ber(res)          draws on the screen
%   hfw_plot_ber(res, file)    writes the picture to FILE (PNG)
%
%   RES is the result of hfw_ber_sweep. Draws one curve per channel on a
%   logarithmic BER axis, with the 95% interval of every point as an error
%   bar, and overlays the theoretical hard-decision curve
%   Q(sqrt(Es/N0)) = 0.5*erfc(sqrt(Es/N0 / 2)) when the sweep holds 'awgn'.
%   Points without errors cannot be drawn on a logarithmic axis and are
%   left out. FILE is written as PNG (800-by-500 pixels); its folder is
%   created when missing; this works without a display. Without FILE the
%   picture opens in a figure window (a warning says so when there is no
%   display to draw on).
%
%   Curves of the fading conditions come from the chain's receiver as it
%   is: fixed-phase hard decisions, no equaliser and no decoder. Each
%   fade turns and scales the symbols, and the decisions fall on the wrong
%   points half of the time at any Es/N0: those curves stay near 0.5. The
%   picture says so under its title.
%
%   Example:
%     res = hfw_ber_sweep('EsNodB', 0:2:8, 'maxLinks', 3);
%     hfw_plot_ber(res, 'ber.png');
%
%   See also hfw_ber_sweep.

if nargin < 2
  file = '';
end
if ~hfw_can_show(file, 'hfw_plot_ber')
  return;
end
fig = hfw_png_open(8, 5, file);
ax = axes('parent', fig);
hold(ax, 'on');
channels = unique(res.channel, 'stable');
floor0 = min(res.ber(res.errors > 0)) / 10;
markers = {'o', 's', 'd', '^', 'v', 'x'};
labels = {};
for c = 1:numel(channels)
  k = strcmp(res.channel, channels{c}) & res.errors > 0;
  if ~any(k)
    continue;
  end
  x = res.EsNodB(k);
  y = res.ber(k);
  % A log axis cannot reach 0: a lower bound of 0 is drawn down to a tenth
  % of the smallest rate drawn.
  low = max(res.berLow(k), floor0);
  h = errorbar(ax, x, y, y - low, res.berHigh(k) - y);
  set(h, 'marker', markers{mod(c - 1, numel(markers)) + 1}, 'linestyle', '-');
  labels{end + 1} = condition_label(channels{c}); %#ok<AGROW>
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
fading = ~all(ismember(channels, {'awgn', 'none'}));
title(ax, 'Coded-bit BER');
if fading
  % What the fading curves can show, on the picture itself.
  text(ax, 0.98, 0.97, 'fading: fixed-phase hard decisions, no equaliser: about 0.5 at any Es/N0', ...
    'units', 'normalized', ...
    'horizontalalignment', 'right', 'verticalalignment', 'top', 'fontsize', 9);
end
if ~isempty(labels)
  legend(ax, labels, 'location', 'southwest');
end
hold(ax, 'off');
hfw_png_close(fig, file);
end

function t = condition_label(name)
english = struct('bom', 'watterson-good', 'moderado', 'watterson-moderate', ...
                 'ruim', 'watterson-poor', 'muito_ruim', 'watterson-very-poor');
t = name;
if isfield(english, name)
  t = sprintf('%s (%s)', strrep(name, '_', ' '), english.(name));
end
end
