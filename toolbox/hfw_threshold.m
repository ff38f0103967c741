function out = hfw_threshold(res, varargin)
% HFW_THRESHOLD  Where each decoded BER curve falls through 1e-5.
%
%   hfw_threshold(res)                 prints, per channel of a sweep, the
%                                      SNR at which the decoded BER crosses 1e-5
%   t = hfw_threshold(res)             returns it (one element per channel)
%   t = hfw_threshold('ber.csv')       reads a sweep's CSV file (hfw_ber_sweep's
%                                      'csv', or hfwsim sweep --csv); a cell of
%                                      files is read in order, a later file's
%                                      row replacing an earlier one at the same
%                                      channel and point
%   t = hfw_threshold(..., 'target', 1e-4, 'axis', 'EsNodB')
%
%   The rule (the same as hfwsim threshold's): the points of a channel in
%   axis order; the first two between which the decoded BER goes from at or
%   above the target to below it bracket the crossing, which lies on the
%   straight line between them on a log10 BER axis. A point without errors
%   enters that line at its upper bound, and the crossing then reads "at or
%   below". The range comes from the same line through the points' 95%
%   bounds (decodedBerLow, where a bound of 0 counts as 1e-12, and
%   decodedBerHigh). A curve already below the target at its first point
%   says "below the first point"; one still above it at its last point,
%   "not reached by" that point.
%
%   Options: 'target' (default 1e-5), 'axis' ('SNRdB' (default), 'EsNodB'
%   or 'EbNodB').
%
%   T, one element per channel: channel, value (the crossing in dB; NaN
%   unless the points bracket it), low and high (the range's ends; -Inf or
%   Inf where the bounds cross outside the points), where ('between',
%   'below the first point', 'not reached', 'no points'), atMost (true when
%   the crossing is an upper end), text (as printed).
%
%   Example:
%     res = hfw_ber_sweep('channels', {'awgn'}, 'SNRdB', 2:2:8, 'maxLinks', 2, ...
%                         'modointer', 'ultrashort', 'progress', false);
%     hfw_threshold(res)
%
%   See also hfw_ber_sweep, hfw_plot_ber.

opt = struct('target', 1e-5, 'axis', 'SNRdB');
if mod(numel(varargin), 2) ~= 0
  error('hfw:threshold:badOption', 'hfw_threshold: options come as name/value pairs; got %d arguments', ...
        numel(varargin));
end
for k = 1:2:numel(varargin)
  name = varargin{k};
  if ~ischar(name) || ~isfield(opt, name)
    error('hfw:threshold:badOption', 'hfw_threshold: unknown option; the options are ''target'' and ''axis''');
  end
  opt.(name) = varargin{k + 1};
end
if ~(isnumeric(opt.target) && isreal(opt.target) && isscalar(opt.target) && opt.target > 0 && opt.target < 1)
  error('hfw:threshold:badOption', 'hfw_threshold: option ''target'': expected a rate between 0 and 1');
end
if ~ischar(opt.axis) || ~any(strcmp(opt.axis, {'SNRdB', 'EsNodB', 'EbNodB'}))
  error('hfw:threshold:badOption', 'hfw_threshold: option ''axis'': expected ''SNRdB'', ''EsNodB'' or ''EbNodB''');
end

if ischar(res) || iscell(res)
  files = cellstr(res);
  res = struct();
  for k = 1:numel(files)
    res = merge_rows(res, read_csv(files{k}));
  end
elseif ~isstruct(res) || numel(res) ~= 1
  error('hfw:threshold:badArgument', ...
        'hfw_threshold: argument ''res'': expected a sweep''s result (hfw_ber_sweep) or CSV file names');
end
need = {'channel', opt.axis, 'decodedBer', 'decodedBerLow', 'decodedBerHigh'};
for k = 1:numel(need)
  if ~isfield(res, need{k})
    error('hfw:threshold:badArgument', ...
          'hfw_threshold: argument ''res'': no field ''%s''; expected a sweep''s result (hfw_ber_sweep)', need{k});
  end
end
channel = cellstr(res.channel);
names = unique(channel, 'stable');
t = struct('channel', {}, 'value', {}, 'low', {}, 'high', {}, 'where', {}, 'atMost', {}, 'text', {});
for c = 1:numel(names)
  m = strcmp(channel, names{c});
  x = res.(opt.axis)(m);
  b = [res.decodedBer(m), res.decodedBerLow(m), res.decodedBerHigh(m)];
  keep = ~isnan(x) & ~isnan(b(:, 1));
  [x, o] = sort(x(keep));
  b = b(keep, :);
  b = b(o, :);
  [value, where, atMost] = crossing(x, b(:, 1), b(:, 3), opt.target, true);
  [low, lowWhere] = crossing(x, b(:, 2), b(:, 3), opt.target, false);
  [high, highWhere] = crossing(x, b(:, 3), b(:, 3), opt.target, false);
  txt = describe(value, where, atMost, low, lowWhere, high, highWhere);
  if ~strcmp(where, 'between')
    value = NaN;
  end
  if strcmp(lowWhere, 'below the first point')
    low = -Inf;
  end
  if strcmp(highWhere, 'not reached')
    high = Inf;
  end
  t(end + 1) = struct('channel', names{c}, 'value', value, 'low', low, 'high', high, ...
                      'where', where, 'atMost', atMost, 'text', txt); %#ok<AGROW>
end
if nargout > 0
  out = t;
else
  fprintf('decoded BER %g: %s at which each curve falls through it\n', opt.target, opt.axis);
  for k = 1:numel(t)
    fprintf('%-18s %s\n', t(k).channel, t(k).text);
  end
end
end

% -------------------------------------------------------------------------
function [at, where, atMost] = crossing(x, rate, high, target, zeroAtBound)
atMost = false;
if isempty(x)
  at = NaN;
  where = 'no points';
  return;
end
for k = 1:numel(x) - 1
  if rate(k) >= target && rate(k + 1) < target
    b = rate(k + 1);
    if zeroAtBound && b == 0 && high(k + 1) > 0
      atMost = true;
      b = min(high(k + 1), target * 0.999999);
    end
    y1 = log10(max(rate(k), 1e-12));
    y2 = log10(max(b, 1e-12));
    at = x(k) + (log10(target) - y1) / (y2 - y1) * (x(k + 1) - x(k));
    where = 'between';
    return;
  end
end
if rate(1) < target
  at = x(1);
  where = 'below the first point';
else
  at = x(end);
  where = 'not reached';
end
end

function s = describe(value, where, atMost, low, lowWhere, high, highWhere)
switch where
  case 'no points'
    s = 'no points';
    return;
  case 'below the first point'
    s = sprintf('below the first point (%g dB)', value);
    return;
  case 'not reached'
    s = sprintf('not reached by %g dB', value);
    return;
end
if strcmp(lowWhere, 'below the first point')
  lo = sprintf('at or below %g', low);
else
  lo = sprintf('%.1f', low);
end
if strcmp(highWhere, 'not reached')
  hi = sprintf('above %g', high);
else
  hi = sprintf('%.1f', high);
end
s = sprintf('%s%.1f dB (%s to %s)', ifelse(atMost, 'at or below ', ''), value, lo, hi);
end

function t = read_csv(file)
if ~ischar(file) || exist(file, 'file') ~= 2
  error('hfw:threshold:badArgument', 'hfw_threshold: cannot read ''%s''', char(file));
end
lines = strsplit(strtrim(fileread(file)), "\n");
names = strsplit(strtrim(lines{1}), ',');
t = struct();
for k = 1:numel(names)
  t.(names{k}) = zeros(numel(lines) - 1, 1);
end
t.channel = cell(numel(lines) - 1, 1);
for r = 2:numel(lines)
  f = strsplit(strtrim(lines{r}), ',');
  if numel(f) ~= numel(names)
    error('hfw:threshold:badArgument', 'hfw_threshold: %s, line %d: %d fields; the header has %d', ...
          file, r, numel(f), numel(names));
  end
  t.channel{r - 1} = f{1};
  for k = 2:numel(names)
    t.(names{k})(r - 1) = str2double(f{k});
  end
end
end

function a = merge_rows(a, b)
% B's rows after A's; a row of B at a channel and point A already holds
% replaces it.
if isempty(fieldnames(a))
  a = b;
  return;
end
f = fieldnames(b);
for r = 1:numel(b.channel)
  same = find(strcmp(a.channel, b.channel{r}) & a.SNRdB == b.SNRdB(r) & a.EsNodB == b.EsNodB(r));
  if isempty(same)
    same = numel(a.channel) + 1;
  end
  for k = 1:numel(f)
    if iscell(b.(f{k}))
      a.(f{k}){same, 1} = b.(f{k}){r};
    else
      a.(f{k})(same, 1) = b.(f{k})(r);
    end
  end
end
end
