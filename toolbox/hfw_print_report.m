function hfw_print_report(report, fid)
% HFW_PRINT_REPORT  Print the stage table of one link.
%
%   hfw_print_report(report)        prints to the command window
%   hfw_print_report(report, fid)   prints to an open file
%
%   REPORT is the result of hfw_link. Prints the configuration in one line,
%   the frame start found against the expected one, one row per compared
%   stage (receive field, transmit field, elements compared, errors, error
%   rate), the modulation error ratio of the data symbols and the time spent
%   in each block.
%
%   Example:
%     hfw_print_report(hfw_link('channel', 'none'));
%
%   See also hfw_link.

if nargin < 2
  fid = 1;
end
c = report.config;
fprintf(fid, 'channel %-10s Es/N0 %5.1f dB  %s, nframe %d, L %d, D %g, rolloff %g, seeds %d/%d\n', ...
  c.channel, c.EsNodB, c.modointer, c.nframe, c.oversamplingFactor, c.pulseDelay, ...
  c.rolloffFactor, c.seed, c.channelSeed);
fs = report.frameStart;
if isempty(fs.found)
  fprintf(fid, '  frame start: not found (expected %d)\n', fs.expected);
elseif fs.ok
  fprintf(fid, '  frame start: %d (expected %d) ok\n', fs.found, fs.expected);
else
  fprintf(fid, '  frame start: %d (expected %d) WRONG\n', fs.found, fs.expected);
end
fprintf(fid, '  %-11s %-16s %-15s %9s %8s %10s\n', 'stage', 'receive', 'transmit', ...
  'compared', 'errors', 'rate');
for k = 1:numel(report.stages)
  s = report.stages(k);
  fprintf(fid, '  %-11s %-16s %-15s %9d %8d %10.3g\n', s.name, s.received, s.transmitted, ...
    s.compared, s.errors, s.rate);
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
