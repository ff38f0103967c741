function [t, gain] = hfw_plot_taps(src, file, varargin)
% HFW_PLOT_TAPS  Magnitude of the two fading tap processes over time.
%
%   hfw_plot_taps(report)             the taps of a link (hfw_link result on
%                                     'bom', 'moderado', 'ruim' or 'muito_ruim'),
%                                     on the screen
%   hfw_plot_taps(condition)          the taps of a condition over a span of
%                                     time long enough to show its fading
%   hfw_plot_taps(..., file)          writes the picture to FILE (PNG)
%   hfw_plot_taps(condition, file, 'name', value, ...)
%   [t, gain] = hfw_plot_taps(...)
%
%   Options with a condition name:
%     duration            seconds to show; default 5/Doppler spread
%                         (50 s for 'bom', 1 s for 'muito_ruim')
%     oversamplingFactor  samples per symbol (default 5)
%     seed                channel seed (default 1)
%   The taps are drawn by hfwFadingSim itself, on a constant input without
%   noise, at 2400*oversamplingFactor samples per second.
%
%   Time base: the channel block reads its input at 2400 symbols per second
%   (2400*oversamplingFactor samples per second), while the waveform is
%   specified at 19 200 symbols per second. The time axis is the channel's:
%   one second of it is 2400 symbols; at the waveform's rate those symbols
%   last 1/8 s.
%
%   Draws 20*log10(|gain|) of path 1 (undelayed) and path 2 (delayed) in dB
%   against time in seconds. T (seconds) and GAIN (n-by-2, complex) return
%   the full processes. FILE is written as PNG, also without a display;
%   without FILE (or with '') the picture opens in a figure window.
%
%   Example:
%     hfw_plot_taps('ruim', 'taps_ruim.png');
%
%   See also hfw_link, hfwFadingSim.

if nargin < 2
  file = '';
end
if ~isstruct(src) && any(strcmp(file, {'duration', 'oversamplingFactor', 'seed'})) && mod(numel(varargin), 2) == 1
  varargin = [{file}, varargin];   % options without a file name
  file = '';
end
if isstruct(src)
  if isempty(src.channel.raios)
    error('hfw:plot:noTaps', ...
      'hfw_plot_taps: the link ran on channel ''%s'', which has no fading taps', ...
      src.config.channel);
  end
  gain = src.channel.raios;
  L = src.config.oversamplingFactor;
  condition = src.config.channel;
  tau = src.channel.RER;
  fD = src.channel.ED;
else
  opt = struct('duration', [], 'oversamplingFactor', 5, 'seed', 1);
  for k = 1:2:numel(varargin)
    if ~isfield(opt, varargin{k})
      error('hfw:plot:badOption', 'hfw_plot_taps: unknown option ''%s''', varargin{k});
    end
    opt.(varargin{k}) = varargin{k + 1};
  end
  condition = src;
  english = struct('good', 'bom', 'moderate', 'moderado', 'poor', 'ruim', 'very_poor', 'muito_ruim');
  if ischar(condition) && isfield(english, condition)
    condition = english.(condition);
  end
  spread = struct('bom', 0.1, 'moderado', 0.5, 'ruim', 1, 'muito_ruim', 5);
  if ~ischar(condition) || ~isfield(spread, condition)
    error('hfw:plot:badOption', ...
      ['hfw_plot_taps: condition must be ''bom'' (good), ''moderado'' (moderate), ' ...
       '''ruim'' (poor) or ''muito_ruim'' (very_poor)']);
  end
  if isempty(opt.duration)
    opt.duration = 5 / spread.(condition);
  end
  L = opt.oversamplingFactor;
  cfg = hfw_config('channel', condition, 'oversamplingFactor', L);   % checks L
  n = round(opt.duration * 2400 * L);
  vs = struct('rolloffFactor', cfg.rolloffFactor, 'pulseDelay', cfg.pulseDelay, ...
    'oversamplingFactor', L);
  vw = struct('model', condition, 'EsNodB', Inf, 'seed', opt.seed);
  ch = hfwFadingSim(complex(ones(n, 1)), vw, vs);
  gain = ch.raios;
  tau = ch.RER;
  fD = ch.ED;
end

n = size(gain, 1);
t = (0:n - 1)' / (2400 * L);
pick = unique(round(linspace(1, n, min(n, 4000))));
if ~hfw_can_show(file, 'hfw_plot_taps')
  if nargout == 0
    clear t gain   % no flood of numbers when called as a command
  end
  return;
end
fig = hfw_png_open(8, 5, file);
ax = axes('parent', fig);
plot(ax, t(pick), 20 * log10(abs(gain(pick, :))));
grid(ax, 'on');
xlabel(ax, sprintf('time (s) in the channel''s time base: 2400 symbols/s, %d samples/s', 2400 * L));
ylabel(ax, '|tap gain| (dB)');
title(ax, sprintf('%s: path delay %g ms (%g symbols), Doppler spread %g Hz', condition, ...
  1000 * tau, tau * 2400, fD), ...
  'interpreter', 'none');
legend(ax, {'path 1', 'path 2 (delayed)'}, 'location', 'southwest');
hfw_png_close(fig, file);
if nargout == 0
  clear t gain
end
end
