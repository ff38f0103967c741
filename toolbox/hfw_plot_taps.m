function [t, gain] = hfw_plot_taps(src, file, varargin)
% HFW_PLOT_TAPS  Magnitude of the fading tap processes over time.
%
%   hfw_plot_taps(report)             the taps of a link (hfw_link result on a
%                                     fading channel), on the screen
%   hfw_plot_taps(condition)          the taps of a condition over a span of
%                                     time long enough to show its fading
%   hfw_plot_taps(paths)              the taps of paths of your own (a P-by-4
%                                     matrix as hfwHFChannel's varHF.paths)
%   hfw_plot_taps(..., file)          writes the picture to FILE (PNG)
%   hfw_plot_taps(condition, file, 'name', value, ...)
%   [t, gain] = hfw_plot_taps(...)
%
%   Conditions, as hfw_config names them:
%     'bom', 'moderado', 'ruim', 'muito_ruim' (in English 'watterson-good',
%     'watterson-moderate', 'watterson-poor', 'watterson-very-poor') are
%     drawn by hfwFadingSim, at 2400*oversamplingFactor samples per second;
%     every hfwHFChannel profile ('itu-mid-disturbed' or 'poor',
%     'itu-high-disturbed', 'flat', ...; see help hfwHFChannel), and any
%     profile name written 'hf:<profile>' ('hf:ruim', 'hf:muito_ruim'), is
%     drawn by hfwHFChannel at 19200*oversamplingFactor samples per second,
%     the waveform's own rate.
%
%   Options with a condition name or a paths matrix:
%     duration            seconds to show; default 5/Doppler spread (of the
%                         slowest fading path): 50 s for 'bom', 1 s for
%                         'muito_ruim'
%     oversamplingFactor  samples per symbol (default 5 for hfwFadingSim, 1
%                         for hfwHFChannel: its gains do not depend on it
%                         beyond how finely they are sampled)
%     seed                channel seed (default: one of its own for each
%                         condition, so that no two pictures show the same
%                         draws stretched in time)
%   The taps are drawn by the channel block itself, on a constant input
%   without noise.
%
%   Time base: hfwFadingSim reads its input at 2400 symbols per second
%   (2400*oversamplingFactor samples per second), while the waveform
%   runs at 19 200 symbols per second; its time axis is the channel's:
%   one second of it is 2400 symbols, which at the waveform's rate last 1/8
%   s. hfwHFChannel runs at the waveform's rate, and its axis is real time.
%
%   Draws 20*log10(|gain|) of every path in dB against time in seconds. T
%   (seconds) and GAIN (n-by-P, complex) return the full processes. FILE is
%   written as PNG, also without a display; without FILE (or with '') the
%   picture opens in a figure window.
%
%   Example:
%     hfw_plot_taps('ruim', 'taps_ruim.png');
%     hfw_plot_taps('itu-mid-disturbed', 'taps_hf.png');
%
%   See also hfw_link, hfwFadingSim, hfwHFChannel, hfw_plot_doppler.

if nargin < 2
  file = '';
end
if ~isstruct(src) && any(strcmp(file, {'duration', 'oversamplingFactor', 'seed'})) && mod(numel(varargin), 2) == 1
  varargin = [{file}, varargin];   % options without a file name
  file = '';
end
table = hfw_config_fields();
watterson = cell2struct({table.conditions.doppler}, {table.conditions.name}, 2);   % Doppler spreads
if isstruct(src)
  if isfield(src.channel, 'taps')
    gain = src.channel.taps;
    paths = src.channel.paths;
    symbolRate = 19200;
  else
    gain = src.channel.raios;
    paths = [0 -3 src.channel.ED 0; src.channel.RER -3 src.channel.ED 0];
    symbolRate = 2400;
  end
  rate = symbolRate * src.config.oversamplingFactor;
  if isempty(gain) || all(paths(:, 3) == 0)
    error('hfw:plot:noTaps', ...
      'hfw_plot_taps: the link ran on channel ''%s'', which has no fading taps', ...
      src.config.channel);
  end
  condition = src.config.channel;
else
  opt = struct('duration', [], 'oversamplingFactor', [], 'seed', []);
  for k = 1:2:numel(varargin)
    if ~isfield(opt, varargin{k})
      error('hfw:plot:badOption', 'hfw_plot_taps: unknown option ''%s''', varargin{k});
    end
    opt.(varargin{k}) = varargin{k + 1};
  end
  if ischar(src)
    condition = src;
    % The English names of hfwFadingSim's conditions stand for the originals.
    k = find(strcmp(condition, {table.conditions.english}));
    if ~isempty(k)
      condition = table.conditions(k).name;
    end
  elseif isnumeric(src) && ismatrix(src) && columns(src) == 4
    condition = 'custom';
  else
    error('hfw:plot:badOption', ...
      ['hfw_plot_taps: give a link report, a condition (''bom'' (watterson-good), ''moderado'' ' ...
       '(watterson-moderate), ''ruim'' (watterson-poor), ''muito_ruim'' (watterson-very-poor), ' ...
       'or an hfwHFChannel profile) or a P-by-4 paths matrix']);
  end
  if isempty(opt.seed)
    % A seed of the condition's own: pictures of different conditions do not
    % share their draws (a slower condition would otherwise show the same
    % fades stretched in time).
    opt.seed = mod(sum(double(condition) .* (1:numel(condition))), 9973) + 1;
  end
  if isfield(watterson, condition)
    if isempty(opt.oversamplingFactor), opt.oversamplingFactor = 5; end
    L = opt.oversamplingFactor;
    cfg = hfw_config('channel', condition, 'oversamplingFactor', L);   % checks L
    if isempty(opt.duration), opt.duration = 5 / watterson.(condition); end
    vs = struct('rolloffFactor', cfg.rolloffFactor, 'pulseDelay', cfg.pulseDelay, ...
      'oversamplingFactor', L);
    n = round(opt.duration * 2400 * L);
    ch = hfwFadingSim(complex(ones(n, 1)), struct('model', condition, 'EsNodB', Inf, ...
      'seed', opt.seed), vs);
    gain = ch.raios;
    paths = [0 -3 ch.ED 0; ch.RER -3 ch.ED 0];
    symbolRate = 2400;
    rate = symbolRate * L;
  else
    if isempty(opt.oversamplingFactor), opt.oversamplingFactor = 1; end
    L = opt.oversamplingFactor;
    vs = struct('rolloffFactor', 0.35, 'pulseDelay', 6, 'oversamplingFactor', L);
    profile = regexprep(condition, '^hf:', '');
    v = struct('profile', profile, 'paths', [], 'symbolRate', 19200, 'EsNodB', Inf, ...
      'frequencyOffset', 0, 'seed', opt.seed);
    if strcmp(condition, 'custom'), v.paths = src; end
    paths = hfwHFChannel(complex(zeros(0, 1)), v, vs).paths;   % checks the profile
    spreads = paths(paths(:, 3) > 0, 3);
    if isempty(spreads)
      error('hfw:plot:noTaps', 'hfw_plot_taps: ''%s'' has no fading path', condition);
    end
    if isempty(opt.duration), opt.duration = 5 / min(spreads); end
    symbolRate = 19200;
    rate = symbolRate * L;
    n = round(opt.duration * rate);
    gain = hfwHFChannel(complex(ones(n, 1)), v, vs).taps;
  end
end

n = size(gain, 1);
t = (0:n - 1)' / rate;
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
if symbolRate == 2400
  xlabel(ax, sprintf('time (s) in the channel''s time base: 2400 symbols/s, %d samples/s', rate));
else
  xlabel(ax, sprintf('time (s): 19200 symbols/s, %d samples/s', rate));
end
ylabel(ax, '|tap gain| (dB)');
if rows(paths) == 2 && paths(1, 3) == paths(2, 3)
  what = sprintf('path delay %g ms (%g symbols), Doppler spread %g Hz', 1000 * paths(2, 1), ...
    paths(2, 1) * symbolRate, paths(1, 3));
else
  what = sprintf('%d paths', rows(paths));
end
title(ax, sprintf('%s: %s', condition, what), 'interpreter', 'none');
names = cell(1, rows(paths));
for p = 1:rows(paths)
  names{p} = sprintf('path %d (%g ms, %g dB, %g Hz)', p, 1000 * paths(p, 1), ...
    round(100 * paths(p, 2)) / 100, paths(p, 3));
end
legend(ax, names, 'location', 'southwest');
hfw_png_close(fig, file);
if nargout == 0
  clear t gain
end
end
