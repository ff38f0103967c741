function labels = hfw_plot_ber(res, file, varargin)
% HFW_PLOT_BER  Plot BER curves of a sweep, on the screen or into a PNG file.
%
%   hfw_plot_ber(res)                  draws on the screen
%   hfw_plot_ber(res, file)            writes the picture to FILE (PNG)
%   hfw_plot_ber(res, file, 'name', value, ...)
%   labels = hfw_plot_ber(...)         also returns the legend's entries
%
%   RES is the result of hfw_ber_sweep (or a struct of the same columns,
%   such as an hfwsim CSV file read back). Draws one curve per channel on
%   a logarithmic BER axis, with the 95% interval of every point as an
%   error bar. A point without errors has no place on a logarithmic axis:
%   its 95% upper bound is drawn as a downward triangle in its curve's
%   colour (legend: "no error: 95% upper bound"), and the curve's line
%   breaks there instead of passing over it.
%
%   Options:
%     quantity      'decoded' (default): decoded bit error rate, against
%                   SNR by default, with the waveform's requirement points
%                   (1e-5 at 9 dB SNR on 'awgn', at 14 dB on 'poor', long
%                   interleaver) drawn as red stars where they apply: not
%                   when 'config' names another interleaver; 'coded': coded-bit
%                   error rate, against Es/N0 by default, with the
%                   hard-decision QPSK curve Q(sqrt(Es/N0)) when the sweep
%                   holds 'awgn'
%     axis          'SNRdB', 'EsNodB' or 'EbNodB'
%     reference     a struct array of curves drawn dashed, each with fields
%                   x (on the plot's axis), ber and label: for example the
%                   code's ideal coherent soft-decision curve
%                   (docs/curves/code_awgn_long_K7.csv, whose Eb/N0 counts
%                   the code alone: SNR = Eb/N0 + 10*log10(1.5/1.25))
%     title         the picture's title (by default the quantity and, with
%                   'config', the receiver, interleaver and constraint length)
%     config        the sweep's link configuration (hfw_ber_sweep's second
%                   output, info.config; hfw_ber_sweep's 'png' passes it)
%
%   FILE is written as PNG (800-by-500 pixels); its folder is created when
%   missing; this works without a display. Without FILE the picture opens
%   in a figure window (a warning says so when there is no display).
%
%   With the hard receiver (fixed-phase hard decisions, no equaliser)
%   the fading curves stay near 0.5 coded-bit error rate at any Es/N0; the
%   equalising receivers ('receiver', 'coherent' or 'genie') go through.
%
%   Example:
%     [res, info] = hfw_ber_sweep('SNRdB', 2:2:8, 'maxLinks', 3, 'modointer', 'ultrashort');
%     hfw_plot_ber(res, 'ber.png', 'config', info.config);
%
%   See also hfw_ber_sweep.

if nargin < 2
  file = '';
end
opt = struct('quantity', 'decoded', 'axis', '', 'reference', [], 'title', '', 'config', []);
for k = 1:2:numel(varargin)
  if ~ischar(varargin{k}) || ~isfield(opt, varargin{k}) || k == numel(varargin)
    error('hfw:plot:badOption', ...
          'hfw_plot_ber: options are quantity, axis, reference, title and config, in name/value pairs');
  end
  opt.(varargin{k}) = varargin{k + 1};
end
if ~any(strcmp(opt.quantity, {'decoded', 'coded'}))
  error('hfw:plot:badOption', 'hfw_plot_ber: quantity must be ''decoded'' or ''coded''');
end
if ~isstruct(res) || numel(res) ~= 1
  error('hfw:plot:badArgument', 'hfw_plot_ber: argument ''res'': expected a sweep''s result (hfw_ber_sweep)');
end
need = {'channel', 'EsNodB', 'ber', 'berLow', 'berHigh', 'errors'};
for k = 1:numel(need)
  if ~isfield(res, need{k})
    error('hfw:plot:badArgument', ...
          'hfw_plot_ber: argument ''res'': no field ''%s''; expected a sweep''s result (hfw_ber_sweep)', need{k});
  end
end
decoded = strcmp(opt.quantity, 'decoded') && isfield(res, 'decodedBer');
if isempty(opt.axis)
  opt.axis = ifelse(decoded, 'SNRdB', 'EsNodB');
end
if ~any(strcmp(opt.axis, {'SNRdB', 'EsNodB', 'EbNodB'})) || ~isfield(res, opt.axis)
  error('hfw:plot:badOption', 'hfw_plot_ber: axis must be ''SNRdB'', ''EsNodB'' or ''EbNodB''');
end
labels = {};
if ~hfw_can_show(file, 'hfw_plot_ber')
  return;
end
if decoded
  ber = res.decodedBer; lo = res.decodedBerLow; hi = res.decodedBerHigh; errs = res.decodedErrors;
else
  ber = res.ber; lo = res.berLow; hi = res.berHigh; errs = res.errors;
end
X = res.(opt.axis);
channels = unique(res.channel, 'stable');
fig = hfw_png_open(ifelse(numel(channels) + numel(opt.reference) > 3, 11, 8), 5, file);
ax = axes('parent', fig);
hold(ax, 'on');
floor0 = min([ber(errs > 0); hi(errs == 0)]) / 10;
markers = {'o', 's', 'd', '^', 'v', 'x'};
colours = get(ax, 'colororder');
labels = {};
handles = [];
bound = [];
for c = 1:numel(channels)
  colour = colours(mod(c - 1, rows(colours)) + 1, :);
  kc = find(strcmp(res.channel, channels{c}));
  [~, o] = sort(X(kc));
  kc = kc(o);
  k = kc(errs(kc) > 0);
  if ~isempty(k)
    % The line joins neighbouring points with errors only: it breaks at a
    % point without errors, whose rate a log axis cannot show.
    y = ber(kc);
    y(errs(kc) == 0) = NaN;
    plot(ax, X(kc), y, '-', 'color', colour);
    % A log axis cannot reach 0: a lower bound of 0 is drawn down to a tenth
    % of the smallest rate drawn.
    l = max(lo(k), floor0);
    h = errorbar(ax, X(k), ber(k), ber(k) - l, hi(k) - ber(k));
    set(h, 'marker', markers{mod(c - 1, numel(markers)) + 1}, 'linestyle', 'none', 'color', colour);
    handles(end + 1) = h; %#ok<AGROW>
    labels{end + 1} = condition_label(channels{c}); %#ok<AGROW>
  end
  z = kc(errs(kc) == 0);
  if ~isempty(z)
    bound = plot(ax, X(z), hi(z), 'v', 'color', colour, 'markerfacecolor', colour);
  end
end
if ~isempty(bound)
  handles(end + 1) = bound;
  labels{end + 1} = 'no error: 95% upper bound';
end
cfg = opt.config;
known = isstruct(cfg) && all(isfield(cfg, {'modointer', 'codLength', 'receiver'}));
if ~decoded && any(strcmp(res.channel, 'awgn'))
  e = linspace(min(res.EsNodB), max(res.EsNodB), 200);
  handles(end + 1) = plot(ax, e, 0.5 * erfc(sqrt(10.^(e / 10) / 2)), 'k--');
  labels{end + 1} = 'theory, QPSK hard decision';
end
for r = 1:numel(opt.reference)
  ref = opt.reference(r);
  handles(end + 1) = plot(ax, ref.x, ref.ber, '--'); %#ok<AGROW>
  labels{end + 1} = ref.label; %#ok<AGROW>
end
xs = X(:)';
for r = 1:numel(opt.reference)   % the reference's stretch from 1e-2 down is shown
  xs = [xs, opt.reference(r).x(opt.reference(r).ber <= 1e-2 & opt.reference(r).ber >= 1e-7)(:)']; %#ok<AGROW>
end
if decoded && strcmp(opt.axis, 'SNRdB')
  % The waveform's requirement: 1e-5 at 9 dB on white noise, at 14 dB on the
  % mid-latitude disturbed channel (long interleaver).
  req = {'awgn', 9; 'poor', 14};
  for q = 1:rows(req)
    % (channel names may carry a label after them: 'poor, coherent K7')
    if known && ~strcmp(cfg.modointer, 'long')
      break;   % the requirement holds for the long interleaver
    end
    if any(strncmp(res.channel, req{q, 1}, numel(req{q, 1}))) || ...
       (q == 2 && any(strncmp(res.channel, 'itu-mid-disturbed', 17)))
      handles(end + 1) = plot(ax, req{q, 2}, 1e-5, 'p', 'markersize', 12, 'color', 'r'); %#ok<AGROW>
      labels{end + 1} = sprintf('requirement, %s: 1e-5 at %g dB (long interleaver)', req{q, 1}, req{q, 2}); %#ok<AGROW>
      xs(end + 1) = req{q, 2}; %#ok<AGROW>
    end
  end
end
set(ax, 'yscale', 'log');
xlim(ax, [min(xs) - 0.5, max(xs) + 0.5]);
grid(ax, 'on');
names = struct('SNRdB', 'SNR in 1.25 x symbol rate (dB)', 'EsNodB', 'E_s/N_0 (dB)', 'EbNodB', 'E_b/N_0 (dB)');
xlabel(ax, names.(opt.axis));
ylabel(ax, ifelse(decoded, 'decoded bit error rate', 'coded-bit error rate'));
if isempty(opt.title)
  opt.title = ifelse(decoded, 'Decoded BER', 'Coded-bit BER');
  if known
    opt.title = sprintf('%s: receiver %s, ''%s'' interleaver, K = %d', opt.title, cfg.receiver, ...
                        cfg.modointer, cfg.codLength);
  end
end
title(ax, opt.title, 'interpreter', 'none');
if ~isempty(labels)
  % Curves fall from the upper left: the upper right corner is the free one;
  % a long legend goes beside the axes, where it covers nothing.
  legend(ax, handles, labels, 'location', ifelse(numel(labels) > 4, 'eastoutside', 'northeast'), ...
         'interpreter', 'none');
end
hold(ax, 'off');
hfw_png_close(fig, file);
if nargout == 0
  clear labels   % nothing printed when called as a command
end
end


function t = condition_label(name)
persistent conditions
if isempty(conditions)
  table = hfw_config_fields();   % hfwFadingSim's conditions and their English names
  conditions = table.conditions;
end
t = name;
k = find(strcmp(name, {conditions.name}));
if ~isempty(k)
  t = sprintf('%s (%s)', strrep(name, '_', ' '), conditions(k).english);
end
end
