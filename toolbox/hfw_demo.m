function out = hfw_demo(outdir)
% HFW_DEMO  A tour of the chain: decoded BER curves, one link per channel, pictures.
%
%   hfw_demo()           writes its pictures and tables to ./hfw_demo_out
%   hfw_demo(outdir)     writes them to OUTDIR (created when missing)
%   out = hfw_demo(...)  also returns the link reports, the sweep result and
%                        the list of files written
%
%   1. A short decoded-BER sweep with the equalising receiver
%      ('receiver', 'coherent': hfwEqualize, hfwSoftDemap, hfwDecode) on
%      'awgn' and on 'poor' (the ITU mid-latitude disturbed channel, 2 ms /
%      1 Hz, at the waveform's 19 200 symbols/s), against SNR; writes
%      ber.csv and ber.png. A few 'short' links a point: the curves show
%      the shape in a minute, not figures to quote (those are in
%      docs/curves, from long runs with the 'long' interleaver, for which
%      the requirement holds: it is not drawn beside these).
%   2. Runs hfw_link with the default configuration (see hfw_config: the
%      equalising receiver 'coherent', 10 dB) on each channel: 'none',
%      'awgn', 'bom', 'moderado', 'ruim', 'muito_ruim', and prints each
%      link's stage table (hfw_print_report), decoded bits included. The
%      last four are the two-path Watterson channel at 2400 symbols/s,
%      whose fading is 8 times faster against the probes than at the
%      waveform's rate: 'ruim' and 'muito_ruim' leave many errors at 10 dB.
%   3. Draws the received constellation ('awgn' and 'ruim' links), the tap
%      processes of the four fading conditions and the frame search of the
%      'awgn' and 'ruim' links.
%
%   It takes about a minute on two cores (after the build).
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

fprintf(['== decoded BER against SNR: the equalising receiver and the decoder ==\n' ...
         'awgn and poor (ITU mid-latitude disturbed, 2 ms / 1 Hz), ''short'' interleaver, a few\n' ...
         'links a point (the figures to quote are in docs/curves, from long runs).\n' ...
         'SNR in 1.25 x the symbol rate: Es/N0 = SNR + 0.97 dB. Requirement (long interleaver):\n' ...
         'decoded BER 1e-5 at 9 dB (awgn) and 14 dB (poor). The long runs reach it at 6.0 dB\n' ...
         '(awgn, K = 7) and, with two rounds of decoder feedback (''turbo'', 2), at 10.1 dB (poor).\n']);
files{end + 1} = fullfile(outdir, 'ber.csv');
files{end + 1} = fullfile(outdir, 'ber.png');
[res, info] = hfw_ber_sweep('channels', {'awgn', 'poor'}, 'SNRdB', [3 5 7 9 11 13], ...
                    'receiver', 'coherent', 'maxLinks', 3, 'minLinks', 2, 'targetErrors', 1000, ...
                    'csv', files{end - 1});
hfw_plot_ber(res, files{end}, 'config', info.config);
fprintf('\n== one link per channel, default configuration (the equalising receiver, 10 dB) ==\n');
fprintf(['bom, moderado, ruim and muito_ruim (watterson-good ... watterson-very-poor) are the\n' ...
         'two-path Watterson channel at 2400 symbols/s: against this waveform''s probes its\n' ...
         'fading is 8 times faster, and ruim and muito_ruim leave many errors at 10 dB.\n' ...
         '''receiver'', ''hard'' (no equaliser, fixed-phase hard decisions) gets about half of the\n' ...
         'coded bits wrong through any fading.\n\n']);
channels = {'none', 'awgn', 'bom', 'moderado', 'ruim', 'muito_ruim'};
reports = struct();
for k = 1:numel(channels)
  r = hfw_link('channel', channels{k});
  hfw_print_report(r);
  reports.(channels{k}) = r;
  hfw_flush();
end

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
