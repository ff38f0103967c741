function hfw_print_report(report, varargin)
% HFW_PRINT_REPORT  Print the stage table of one link, or what its report holds.
%
%   hfw_print_report(report)                  the stage table, to the command window
%   hfw_print_report(report, fid)             the same, to an open file
%   hfw_print_report(report, 'fields')        every record of the report, its
%                                             fields and their sizes (a compact
%                                             view of what REPORT holds)
%   hfw_print_report(report, fid, 'fields')
%
%   REPORT is the result of hfw_link. The stage table prints the
%   configuration in one line, where the frame start fell (the channel path
%   it lies on and how many samples off, or MISS when it lies on no path),
%   one row per compared stage (receive field, transmit field, elements
%   compared, errors, error rate), the modulation error ratio of the data
%   symbols and the time spent in each block.
%
%   Example:
%     r = hfw_link('channel', 'none');
%     hfw_print_report(r);
%     hfw_print_report(r, 'fields');
%
%   See also hfw_link.

fid = 1;
what = 'stages';
for k = 1:numel(varargin)
  if ischar(varargin{k})
    what = varargin{k};
  else
    fid = varargin{k};
  end
end
switch what
  case 'stages'
    print_stages(report, fid);
  case 'fields'
    print_fields(report, fid);
  otherwise
    error('hfw:report:badOption', ...
      'hfw_print_report: unknown option ''%s''; expected ''stages'' or ''fields''', what);
end
end

% -------------------------------------------------------------------------
function print_stages(report, fid)
c = report.config;
if strcmp(c.channel, 'none') || isinf(c.EsNodB)
  noise = 'no noise';
else
  noise = sprintf('Es/N0 %5.1f dB', c.EsNodB);
end
fprintf(fid, 'channel %-10s %-14s  %s, nframe %d, L %d, D %g, rolloff %g, seeds %d/%d\n', ...
  c.channel, noise, c.modointer, c.nframe, c.oversamplingFactor, c.pulseDelay, ...
  c.rolloffFactor, c.seed, c.channelSeed);
fprintf(fid, '  %s\n', frame_start_text(report.frameStart));
if isfield(report, 'equalizer')
  placed = 'frame placed';
  if ~report.equalizer.locked
    placed = 'frame not placed (MISS)';
  end
  fprintf(fid, '  receiver %s: %s at sample %d; its own MER %.1f dB (stages: equalised symbols, LLR signs)\n', ...
          report.config.receiver, placed, report.equalizer.start, report.equalizer.mer);
  if isfield(report.equalizer, 'retried') && report.equalizer.retried
    kept = 'the first result kept';
    if report.equalizer.retryKept
      kept = 'a second result kept (the better MER)';
    end
    fprintf(fid, '  MER under 5 dB: set up again with the window of taps slid to where the probes fit best, then without following the carrier; %s\n', kept);
  end
else
  fprintf(fid, '  receiver hard: symbol timing and fixed-phase hard decisions, no equaliser\n');
end
fprintf(fid, '  %-11s %-16s %-15s %9s %8s %10s\n', 'stage', 'receive', 'transmit', ...
  'compared', 'errors', 'rate');
for k = 1:numel(report.stages)
  s = report.stages(k);
  fprintf(fid, '  %-11s %-16s %-15s %9d %8d %10.3g\n', s.name, s.received, s.transmitted, ...
    s.compared, s.errors, s.rate);
end
if isfield(report, 'decoded')
  d = report.decoded;
  fprintf(fid, '  decoded: BER %.3g (%d errors in %d error events); %d of %d blocks in error\n', ...
          d.ber, report.stages(4).errors, d.events, d.blockErrors, d.blocks);
end
t = report.time;
names = fieldnames(t);
parts = {};
for k = 1:numel(names) - 1
  if ~isnan(t.(names{k}))
    parts{end + 1} = sprintf('%s %.3f', strrep(names{k}, 'hfw', ''), t.(names{k})); %#ok<AGROW>
  end
end
fprintf(fid, '  MER %.1f dB; time %.2f s (%s)\n', report.merdB, t.total, strjoin(parts, ', '));
end

function t = frame_start_text(fs)
if isempty(fs.found)
  t = sprintf('frame start: not found (expected %d): MISS', fs.expected);
  return;
end
n = abs(fs.offset);
if n == 0
  when = 'on time';
elseif n == 1
  when = sprintf('1 sample %s', ifelse(fs.offset > 0, 'late', 'early'));
else
  when = sprintf('%d samples %s', n, ifelse(fs.offset > 0, 'late', 'early'));
end
path = sprintf('path %d', fs.path);
if fs.path == 2
  path = sprintf('%s, the delayed path (starts at %d)', path, fs.paths(2));
end
if ~fs.miss
  t = sprintf('frame start: %d (expected %d): on %s, %s', fs.found, fs.expected, path, when);
else
  starts = sprintf('path 1 at %d', fs.paths(1));
  if numel(fs.paths) == 2
    starts = sprintf('%s, path 2 at %d', starts, fs.paths(2));
  end
  t = sprintf('frame start: %d (expected %d): on no path (%s; nearest path %d, %s): MISS', ...
    fs.found, fs.expected, starts, fs.path, when);
end
end


function print_fields(report, fid)
% One line per record field: its size and class, the way whos shows them.
top = fieldnames(report);
for k = 1:numel(top)
  v = report.(top{k});
  if isstruct(v) && isscalar(v) && ~strcmp(top{k}, 'stages')
    fprintf(fid, '%s\n', top{k});
    f = fieldnames(v);
    for j = 1:numel(f)
      fprintf(fid, '  .%-20s %s\n', f{j}, describe(v.(f{j})));
    end
  else
    fprintf(fid, '%-23s %s\n', top{k}, describe(v));
  end
end
end

function t = describe(v)
sz = strjoin(arrayfun(@num2str, size(v), 'UniformOutput', false), 'x');
if ischar(v) && size(v, 1) <= 1
  t = sprintf('''%s''', v);
elseif islogical(v) && isscalar(v)
  t = mat2str(v);
elseif isnumeric(v) && isreal(v) && ~isempty(v) && numel(v) <= 4 && isvector(v)
  t = mat2str(v, 6);
elseif isnumeric(v) && iscomplex(v)
  t = sprintf('%s complex %s', sz, class(v));
else
  t = sprintf('%s %s', sz, class(v));
end
end
