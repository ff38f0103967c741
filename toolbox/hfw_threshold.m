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

% The reading itself is native (hfwThreshold, the reader of hfwsim threshold):
% this function hands it the options, the points or the files' texts, and prints.
opts = struct();
if mod(numel(varargin), 2) ~= 0
  error('hfw:threshold:badOption', 'hfw_threshold: options come as name/value pairs; got %d arguments', ...
        numel(varargin));
end
for k = 1:2:numel(varargin)
  name = varargin{k};
  if ~ischar(name) || ~any(strcmp(name, {'target', 'axis'}))
    error('hfw:threshold:badOption', 'hfw_threshold: unknown option; the options are ''target'' and ''axis''');
  end
  opts.(name) = varargin{k + 1};
end

if ischar(res) || iscell(res)
  files = cellstr(res);
  texts = cell(size(files));
  for k = 1:numel(files)
    if exist(files{k}, 'file') ~= 2
      error('hfw:threshold:badArgument', 'hfw_threshold: cannot read ''%s''', files{k});
    end
    texts{k} = fileread(files{k});
  end
  curves = struct('csv', {texts}, 'file', {files});
elseif isstruct(res) && numel(res) == 1
  curves = res;
else
  error('hfw:threshold:badArgument', ...
        'hfw_threshold: argument ''res'': expected a sweep''s result (hfw_ber_sweep) or CSV file names');
end
t = hfwThreshold(curves, opts);
for k = 1:numel(t)
  t(k).atMost = logical(t(k).atMost);
end
if nargout > 0
  out = t;
else
  o = struct('target', 1e-5, 'axis', 'SNRdB');
  for f = fieldnames(opts)'
    o.(f{1}) = opts.(f{1});
  end
  fprintf('decoded BER %g: %s at which each curve falls through it\n', o.target, o.axis);
  for k = 1:numel(t)
    fprintf('%-18s %s\n', t(k).channel, t(k).text);
  end
end
end
