% Draws the adaptation chart of docs/curves (white noise) and prints its threshold table.
%   cd <repository>; octave-cli --eval "addpath([pwd '/build/mex'], [pwd '/toolbox']); run('docs/curves/plot_adaptation.m')"
% Writes docs/curves/adaptation_awgn.png, adaptation_poor.png, adaptation_good.png and adaptation_moderate.png.
d = fileparts(mfilename('fullpath'));
if isempty(d), d = 'docs/curves'; end
c = cell(6, 2);
for w = 5:10
  c(w - 4, :) = {w, fullfile(d, sprintf('adaptation_awgn_w%d.csv', w))};
end
hfw_plot_adaptation(c, 'png', fullfile(d, 'adaptation_awgn.png'), 'title', 'white noise');
c = cell(6, 2);
for w = 5:10
  c(w - 4, :) = {w, fullfile(d, sprintf('adaptation_poor_w%d.csv', w))};
end
hfw_plot_adaptation(c, 'png', fullfile(d, 'adaptation_poor.png'), 'title', '''poor'' with one round of decoder feedback');
% 'good' and 'moderate': one file per waveform holds both channels.
for ch = {'good', 'moderate'}
  c = cell(6, 2);
  for w = 5:10
    L = strsplit(strtrim(fileread(fullfile(d, sprintf('adaptation_good_moderate_w%d.csv', w)))), "\n");
    names = strsplit(L{1}, ',');
    s = struct('SNRdB', zeros(0, 1), 'bler', zeros(0, 1), 'blerLow', zeros(0, 1), 'blerHigh', zeros(0, 1));
    for r = 2:numel(L)
      f = strsplit(L{r}, ',');
      if ~strcmp(f{1}, ch{1}), continue; end
      for n = {'SNRdB', 'bler', 'blerLow', 'blerHigh'}
        s.(n{1})(end + 1, 1) = str2double(f{strcmp(names, n{1})});
      end
    end
    c(w - 4, :) = {w, s};
  end
  printf('%s:\n', ch{1});
  hfw_plot_adaptation(c, 'png', fullfile(d, ['adaptation_' ch{1} '.png']), 'title', ...
                      ['''' ch{1} ''' with one round of decoder feedback']);
end
