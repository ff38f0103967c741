% Draws the adaptation chart of docs/curves (white noise) and prints its threshold table.
%   cd <repository>; octave-cli --eval "addpath([pwd '/build/mex'], [pwd '/toolbox']); run('docs/curves/plot_adaptation.m')"
% Writes docs/curves/adaptation_awgn.png and adaptation_poor.png.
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
