function out = hfw_demo(outdir)
% HFW_DEMO  A tour of the chain: one link per channel, a short sweep, pictures.
%
%   hfw_demo()           writes its pictures and tables to ./hfw_demo_out
%   hfw_demo(outdir)     writes them to OUTDIR (created when missing)
%   out = hfw_demo(...)  also returns the link reports, the sweep result and
%                        the list of files written
%
%   1. Runs hfw_link with the default configuration (see hfw_config) on
%      each channel: 'none', 'awgn', 'bom', 'moderado', 'ruim', 'muito_ruim',
%      and prints each link's stage table (hfw_print_report).
%   2. Runs a short coded-bit BER sweep on 'awgn' and 'ruim' (Es/N0 0 to
%      10 dB, at most 20 links a point) and writes ber.csv and ber.png.
%   3. Draws the received constellation ('awgn' and 'ruim' links), the tap
%      processes of the four fading conditions and the frame search of the
%      'awgn' and 'ruim' links.
%
%   There is no equaliser in the chain: on the fading conditions the
%   receiver decides on symbols rotated and scaled by the channel, so their
%   error rates stay high at any Es/N0. The demo takes well under a minute.
%
%   See also hfw_link, hfw_ber_sweep, hfw_plot_constellation, hfw_plot_taps,
%   hfw_plot_framesearch, hfw_plot_ber.

if nargin < 1
  outdir = fullfile(pwd, 'hfw_demo_out');
end
if ~exist(outdir, 'dir')
  mkdir(outdir);
end
started = tic;
files = {};

fprintf('== hfw demo: one link per channel, default configuration ==\n');
channels = {'none', 'awgn', 'bom', 'moderado', 'ruim', 'muito_ruim'};
reports = struct();
for k = 1:numel(channels)
  r = hfw_link('channel', channels{k});
  hfw_print_report(r);
  reports.(channels{k}) = r;
  hfw_flush();
end

fprintf('\n== coded-bit BER sweep ==\n');
files{end + 1} = fullfile(outdir, 'ber.csv');
files{end + 1} = fullfile(outdir, 'ber.png');
res = hfw_ber_sweep('channels', {'awgn', 'ruim'}, 'EsNodB', 0:2:10, 'maxLinks', 20, ...
                    'targetErrors', 100, 'csv', files{end - 1}, 'png', files{end});
k = strcmp(res.channel, 'awgn');
fprintf('awgn against theory Q(sqrt(Es/N0)):\n');
fprintf('  Es/N0 %5.1f dB: measured %.3g, theory %.3g\n', [res.EsNodB(k), res.ber(k), res.theory(k)]');

fprintf('\n== pictures ==\n');
files{end + 1} = fullfile(outdir, 'constellation_awgn.png');
hfw_plot_constellation(reports.awgn, files{end});
files{end + 1} = fullfile(outdir, 'constellation_ruim.png');
hfw_plot_constellation(reports.ruim, files{end});
conditions = {'bom', 'moderado', 'ruim', 'muito_ruim'};
for k = 1:numel(conditions)
  files{end + 1} = fullfile(outdir, ['taps_' conditions{k} '.png']); %#ok<AGROW>
  hfw_plot_taps(conditions{k}, files{end});
end
files{end + 1} = fullfile(outdir, 'framesearch_awgn.png');
hfw_plot_framesearch(reports.awgn, files{end});
files{end + 1} = fullfile(outdir, 'framesearch_ruim.png');
hfw_plot_framesearch(reports.ruim, files{end});
for k = 1:numel(files)
  fprintf('  wrote %s\n', files{k});
end
fprintf('hfw demo finished in %.1f s\n', toc(started));

if nargout > 0
  out = struct('reports', reports, 'sweep', res, 'files', {files(:)});
end
end
