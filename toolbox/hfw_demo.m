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
%   What the receiver can and cannot do: it makes fixed-phase hard
%   decisions on the coded bits, with no equaliser and no decoder. With no
%   channel and with white noise alone it follows theory. Through fading,
%   every fade turns and scales the symbols, so about half of the coded
%   bits come out wrong at any Es/N0: the fading rows and curves show that
%   limit, not a fault. The demo says so as it runs. It takes about half a
%   minute on two cores (after the build).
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
fprintf(['The receiver makes fixed-phase hard decisions on the coded bits: no equaliser, no\n' ...
         'decoder. With no channel and with white noise (awgn) it follows theory. Through\n' ...
         'fading (bom, moderado, ruim, muito_ruim: good ... very poor) each fade turns and\n' ...
         'scales the symbols, and about half the coded bits come out wrong at any Es/N0.\n' ...
         'The fading rows below show that limit; they are not a fault.\n\n']);
channels = {'none', 'awgn', 'bom', 'moderado', 'ruim', 'muito_ruim'};
reports = struct();
for k = 1:numel(channels)
  r = hfw_link('channel', channels{k});
  hfw_print_report(r);
  reports.(channels{k}) = r;
  hfw_flush();
end

fprintf('\n== coded-bit BER sweep (awgn against theory; ruim at its limit of about 0.5) ==\n');
files{end + 1} = fullfile(outdir, 'ber.csv');
files{end + 1} = fullfile(outdir, 'ber.png');
res = hfw_ber_sweep('channels', {'awgn', 'ruim'}, 'EsNodB', 0:2:10, 'maxLinks', 20, ...
                    'targetErrors', 100, 'csv', files{end - 1}, 'png', files{end});
k = strcmp(res.channel, 'awgn');
fprintf('awgn against theory Q(sqrt(Es/N0)):\n');
fprintf('  Es/N0 %5.1f dB: measured %.3g [%.3g, %.3g], theory %.3g\n', ...
  [res.EsNodB(k), res.ber(k), res.berLow(k), res.berHigh(k), res.theory(k)]');
k = strcmp(res.channel, 'ruim');
fprintf(['ruim (%d links a point, each its own fading): BER %.2f to %.2f whatever the Es/N0,\n' ...
         'as fixed-phase hard decisions through fading must give.\n'], ...
  min(res.links(k)), min(res.ber(k)), max(res.ber(k)));

fprintf('\n== pictures ==\n');
files{end + 1} = fullfile(outdir, 'constellation_awgn.png');
hfw_plot_constellation(reports.awgn, files{end});
files{end + 1} = fullfile(outdir, 'constellation_ruim.png');
hfw_plot_constellation(reports.ruim, files{end});
conditions = {'bom', 'moderado', 'ruim', 'muito_ruim'};
for k = 1:numel(conditions)
  files{end + 1} = fullfile(outdir, ['taps_' conditions{k} '.png']); %#ok<AGROW>
  hfw_plot_taps(conditions{k}, files{end}, 'seed', k);   % a fading draw of its own each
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
