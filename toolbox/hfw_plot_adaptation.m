function t = hfw_plot_adaptation(curves, varargin)
% HFW_PLOT_ADAPTATION  Goodput against SNR per waveform, their envelope, and the limits.
%
%   t = hfw_plot_adaptation(curves)
%   t = hfw_plot_adaptation(curves, 'png', file, 'title', text, 'bounds', true)
%
%   curves: an N-by-2 cell, one row per waveform: {waveform, sweep}, where
%   sweep is a CSV file written by hfwsim sweep (or hfw_ber_sweep) on one
%   channel, or a struct with the columns SNRdB, bler, blerLow, blerHigh.
%
%   Goodput is the data bits delivered in error-free interleaver blocks per
%   second of the data section: R (1 - BLER) with R = 19200 * bitsToSym *
%   3/4 * 2176/2448 (probes counted, preamble not): 12.8 kbit/s for waveform 5
%   up to 76.8 kbit/s for 10; its interval comes from the BLER's 95%
%   interval. Drawn against SNR in 1.25 x the symbol rate (Es/N0 - 0.97 dB,
%   Es per symbol of the data section), with the envelope of the waveforms
%   (the best at each SNR, each curve interpolated linearly), the Shannon
%   bound 1.25 * 19200 * log2(1 + SNR), and, with 'bounds' (default true),
%   each constellation's BICM capacity at the same probe overhead,
%   19200 * 2176/2448 * C(Ec/N0), Ec/N0 the data symbols' own (see
%   hfw_bicm_capacity).
%
%   t: the table of thresholds, one row per waveform that is best somewhere
%   (t.waveform, t.fromSNRdB: where it takes over, on a 0.05 dB grid), with
%   the envelope itself (t.SNRdB, t.goodput, t.best) and the Shannon bound
%   there; printed when no output is asked for.
%
%   Example:
%     c = arrayfun(@(w) {w, sprintf('docs/curves/adaptation_awgn_w%d.csv', w)}, 5:10, 'UniformOutput', false);
%     hfw_plot_adaptation(vertcat(c{:}), 'png', 'adaptation_awgn.png');
%
%   See also hfw_bicm_capacity, hfw_plot_ber, hfw_ber_sweep.
opt = struct('png', '', 'title', 'white noise', 'bounds', true);
for k = 1:2:numel(varargin)
  if ~isfield(opt, varargin{k})
    error('hfw:plot:badOption', 'hfw_plot_adaptation: unknown option ''%s''', varargin{k});
  end
  opt.(varargin{k}) = varargin{k + 1};
end
if ~iscell(curves) || size(curves, 2) ~= 2
  error('hfw:plot:badArgument', 'hfw_plot_adaptation: curves must be an N-by-2 cell {waveform, sweep}');
end
Rs = 19200; share = 2176 / 2448;
n = rows(curves);
lo = inf; hi = -inf;
for k = 1:n
  w = curves{k, 1};
  s = curves{k, 2};
  if ischar(s), s = read_csv(s); end
  [snr, order] = sort(s.SNRdB(:));
  bits = w - 4;                                   % waveforms 5..10: 1..6 bits per symbol
  R = Rs * bits * 0.75 * share;
  c(k) = struct('waveform', w, 'R', R, 'snr', snr, 'g', R * (1 - s.bler(order)), ...
                'glo', R * (1 - s.blerHigh(order)), 'ghi', R * (1 - s.blerLow(order)));
  lo = min(lo, min(snr)); hi = max(hi, max(snr));
end

% The envelope on a fine grid: below a curve's first point its goodput counts
% as 0, above its last point as that point's.
snrGrid = (ceil(lo / 0.05) * 0.05:0.05:hi).';
G = zeros(numel(snrGrid), n);
for k = 1:n
  G(:, k) = interp1(c(k).snr, c(k).g, snrGrid, 'linear', 0);
  G(snrGrid > max(c(k).snr), k) = c(k).g(end);
end
[env, best] = max(G, [], 2);
best(env <= 0) = 0;
t = struct('waveform', [], 'fromSNRdB', []);
prev = 0;
for i = 1:numel(snrGrid)
  if best(i) ~= prev && best(i) > 0
    t.waveform(end + 1, 1) = c(best(i)).waveform;
    t.fromSNRdB(end + 1, 1) = snrGrid(i);
  end
  prev = best(i);
end
t.SNRdB = snrGrid;
t.goodput = env;
t.best = zeros(size(best));
t.best(best > 0) = [c(best(best > 0)).waveform];
t.shannon = 1.25 * Rs * log2(1 + 10.^(snrGrid / 10));

fig = hfw_png_open(9, 6, opt.png);
hold on;
colors = lines(n);
for k = 1:n
  h = errorbar(c(k).snr, c(k).g / 1e3, (c(k).g - c(k).glo) / 1e3, (c(k).ghi - c(k).g) / 1e3, 'o-');
  set(h, ...
           'color', colors(k, :), 'displayname', sprintf('waveform %d (%.1f kbit/s)', c(k).waveform, c(k).R / 1e3));
end
plot(snrGrid, env / 1e3, 'k-', 'linewidth', 2, 'displayname', 'envelope');
plot(snrGrid, t.shannon / 1e3, 'k--', 'displayname', 'Shannon, B = 1.25 x 19200 Hz');
if opt.bounds
  for k = 1:n
    v = struct('modointer', 'ultrashort', 'M', 1, 'N_tlc', 0, 'N_fixa', 1, 'codLength', 7, 'nFrames', 1, 'seed', 1);
    m = hfwWaveformSetup(v, c(k).waveform);
    x = m.constellation(m.mapper + 1);
    Ec = mean(abs(x).^2);
    Es = (2176 * Ec + 272) / 2448;
    s = (lo:0.5:hi).';
    C = hfw_bicm_capacity(c(k).waveform, s + 10 * log10(1.25) + 10 * log10(Ec / Es), 4000);
    plot(s, Rs * share * C / 1e3, ':', 'color', colors(k, :), 'handlevisibility', 'off');
  end
end
hold off;
grid on;
xlabel('SNR in 1.25 x symbol rate (dB)');
ylabel('goodput (kbit/s)');
title(sprintf('%s: goodput of each waveform (dotted: BICM capacity of its constellation)', opt.title));
legend('location', 'northwest');
ylim([0, 1.1 * max([c.R]) / 1e3 * 1.25]);
hfw_png_close(fig, opt.png);
if nargout == 0
  printf('best waveform by SNR (%s):\n', opt.title);
  for i = 1:numel(t.waveform)
    printf('  from %6.2f dB: waveform %d\n', t.fromSNRdB(i), t.waveform(i));
  end
  clear t
end
end

function t = read_csv(file)
lines = strsplit(strtrim(fileread(file)), "\n");
names = strsplit(lines{1}, ',');
t = struct();
for k = 1:numel(names)
  t.(names{k}) = zeros(0, 1);
end
for r = 2:numel(lines)
  f = strsplit(lines{r}, ',');
  for k = 2:numel(names)
    t.(names{k})(end + 1, 1) = str2double(f{k});
  end
end
end
