% Draws the decoded curves of docs/curves and prints where each crosses 1e-5
% (hfw_threshold, the rule of hfwsim threshold).
%   cd <repository>; octave-cli --eval "addpath([pwd '/build/mex'], [pwd '/toolbox']); run('docs/curves/plot_decoded.m')"
% Writes docs/curves/decoded_awgn.png, decoded_poor.png and decoded_good_moderate.png.
d = fileparts(mfilename('fullpath'));
if isempty(d), d = 'docs/curves'; end

function t = read_csv(file)
lines = strsplit(strtrim(fileread(file)), "\n");
names = strsplit(lines{1}, ',');
names = strrep(names, 'seconds', 'signalSeconds');   % files written before the column's rename
names = strrep(names, 'signalSignalSeconds', 'signalSeconds');
t = struct();
for k = 1:numel(names)
  t.(names{k}) = [];
end
t.channel = {};
for r = 2:numel(lines)
  f = strsplit(lines{r}, ',');
  t.channel{end + 1, 1} = f{1};
  for k = 2:numel(names)
    t.(names{k})(end + 1, 1) = str2double(f{k});
  end
end
end

function t = join_tables(a, b)
t = a;
f = fieldnames(a);
for k = 1:numel(f)
  t.(f{k}) = [a.(f{k}); b.(f{k})];
end
end

% The code's ideal coherent soft-decision curves, on the SNR axis: the code
% alone has Es/N0 = Eb/N0 + 10 log10(1.5) per symbol, SNR = Es/N0 - 10 log10(1.25).
ref = struct('x', {}, 'ber', {}, 'label', {});
for K = [7 9]
  c = dlmread(fullfile(d, sprintf('code_awgn_long_K%d.csv', K)), ',', 1, 0);
  ref(end + 1) = struct('x', c(:, 3) + 10 * log10(1.5 / 1.25), 'ber', c(:, 10), ...
                        'label', sprintf('ideal coherent soft decision, K = %d', K));
end

fprintf('%-34s %-9s %s\n', 'file', 'channel', 'SNR at 1e-5 (range from the 95% bounds)');
files = dir(fullfile(d, 'decoded_*.csv'));
all = {};
for k = 1:numel(files)
  t = read_csv(fullfile(d, files(k).name));
  th = hfw_threshold(fullfile(d, files(k).name));
  for c = 1:numel(th)
    fprintf('%-34s %-9s %s\n', files(k).name, th(c).channel, th(c).text);
  end
  all{end + 1} = t; %#ok<SAGROW>
end

function t = pick(tables, files, pattern, label_suffix)
t = [];
for k = 1:numel(files)
  if ~isempty(regexp(files(k).name, pattern, 'once')) && isempty(regexp(files(k).name, 'dB\.csv$', 'once'))
    u = tables{k};
    u.channel = strcat(u.channel, label_suffix(files(k).name));
    if isempty(t), t = u; else, t = join_tables(t, u); end
  end
end
if isempty(t), return; end
% Rows of one curve in SNR order (a curve may come from more than one file).
[~, ic] = ismember(t.channel, unique(t.channel, 'stable'));
[~, o] = sortrows([ic, t.SNRdB]);
f = fieldnames(t);
for k = 1:numel(f)
  t.(f{k}) = t.(f{k})(o);
end
end

suffix = @(name) [', ' strrep(regexprep(name, '^decoded_[a-z_]*?(genie_turbo|coherent|genie|turbo)_(K[79])(_low)?\.csv$', '$1 $2'), '_', ' + ')];
awgn = pick(all, files, '^decoded_awgn_', suffix);
if ~isempty(awgn)
  awgn.channel = regexprep(awgn.channel, '^awgn', 'awgn');
  hfw_plot_ber(awgn, fullfile(d, 'decoded_awgn.png'), 'reference', ref, ...
               'title', 'Decoded BER on white noise, long interleaver, 19 200 symbols/s');
end
poor = pick(all, files, '^decoded_poor_', suffix);
if ~isempty(poor)
  hfw_plot_ber(poor, fullfile(d, 'decoded_poor.png'), 'reference', ref, ...
               'title', 'Decoded BER, ITU mid-latitude disturbed (poor), long interleaver');
end
gm = pick(all, files, '^decoded_good_moderate_', suffix);
if ~isempty(gm)
  hfw_plot_ber(gm, fullfile(d, 'decoded_good_moderate.png'), 'reference', ref, ...
               'title', 'Decoded BER, ITU mid-latitude quiet and moderate, long interleaver');
end
