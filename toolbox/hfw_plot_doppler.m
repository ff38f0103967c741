function [f, S, model] = hfw_plot_doppler(profile, file, varargin)
% HFW_PLOT_DOPPLER  Measured Doppler spectrum of a fading path against its Gaussian.
%
%   hfw_plot_doppler(profile)         on the screen
%   hfw_plot_doppler(profile, file)   written to FILE (PNG)
%   hfw_plot_doppler(profile, file, 'name', value, ...)
%   [f, S, model] = hfw_plot_doppler(...)
%
%   Runs hfwHFChannel on a constant input without noise, takes one path's
%   gain, estimates its power spectrum (Welch: Hann-windowed segments of 2560
%   samples, half overlapping, 300 of them) and draws it in dB against the
%   Gaussian the profile gives the path (centred on the shift, standard
%   deviation half the two-sigma spread), with the +-1.5 dB band down to
%   -20 dB. PROFILE is an hfwHFChannel profile name or a P-by-4 paths matrix.
%
%   Options:
%     path        which path (default 1); it must fade (spread > 0)
%     sampleRate  samples per second of the simulation (default 100 times
%                 the spread: the gain process is the same at every rate,
%                 and this keeps the run short)
%     seed        channel seed (default 1)
%
%   F (Hz), S (measured, share of the power per bin) and MODEL (the
%   Gaussian's share per bin) are returned. FILE is written as PNG, also
%   without a display; without FILE (or with '') the picture opens in a
%   figure window.
%
%   Example:
%     hfw_plot_doppler('itu-high-moderate', 'doppler.png');
%     hfw_plot_doppler([0 0 2 0.5], 'shifted.png');   % 2 Hz spread, 0.5 Hz shift
%
%   See also hfwHFChannel, hfw_plot_taps.

if nargin < 2
  file = '';
end
opt = struct('path', 1, 'sampleRate', [], 'seed', 1);
for k = 1:2:numel(varargin)
  if ~isfield(opt, varargin{k})
    error('hfw:plot:badOption', 'hfw_plot_doppler: unknown option ''%s''', varargin{k});
  end
  opt.(varargin{k}) = varargin{k + 1};
end
v = struct('profile', 'custom', 'paths', [], 'symbolRate', 1e6, 'EsNodB', Inf, ...
  'frequencyOffset', 0, 'seed', opt.seed);
if ischar(profile)
  v.profile = profile;
  name = profile;
else
  v.paths = profile;
  name = 'custom';
end
vs = struct('rolloffFactor', 0.35, 'pulseDelay', 6, 'oversamplingFactor', 1);
probe = hfwHFChannel(complex(zeros(0, 1)), v, vs);   % the paths table, checked
if opt.path < 1 || opt.path > rows(probe.paths) || probe.paths(opt.path, 3) == 0
  error('hfw:plot:badOption', 'hfw_plot_doppler: path %d of ''%s'' does not fade', opt.path, name);
end
spread = probe.paths(opt.path, 3);
shift = probe.paths(opt.path, 4);
if isempty(opt.sampleRate)
  opt.sampleRate = 100 * spread + 4 * abs(shift);
end
fs = opt.sampleRate;
N = 2560;
K = 300;
v.symbolRate = fs;
ch = hfwHFChannel(complex(ones(N * (K + 1) / 2, 1)), v, vs);
z = ch.taps(:, opt.path);

w = 0.5 - 0.5 * cos(2 * pi * (0:N - 1)' / N);
S = zeros(N, 1);
for s = 0:K - 1
  S = S + abs(fft(z(s * N / 2 + (1:N)) .* w)) .^ 2;
end
S = fftshift(S) / sum(S);
f = ((0:N - 1)' - N / 2) * fs / N;
sigma = spread / 2;
model = exp(-(f - shift) .^ 2 / (2 * sigma ^ 2)) * (fs / N) / (sqrt(2 * pi) * sigma);

near = abs(f - shift) < 5 * sigma;
if ~hfw_can_show(file, 'hfw_plot_doppler')
  return;
end
fig = hfw_png_open(8, 5, file);
ax = axes('parent', fig);
peak = max(model);
plot(ax, f(near), 10 * log10(S(near) / peak), 'b', ...
  f(near), 10 * log10(model(near) / peak), 'k', ...
  f(near), 10 * log10(model(near) / peak) + 1.5, 'k:', ...
  f(near), 10 * log10(model(near) / peak) - 1.5, 'k:');
hold(ax, 'on');
plot(ax, shift + [-1 1] * sqrt(2 * log(100)) * sigma, [-20 -20], 'r--');
grid(ax, 'on');
ylim(ax, [-35 3]);
xlim(ax, shift + [-4.5 4.5] * sigma);
xlabel(ax, 'Doppler frequency (Hz)');
ylabel(ax, 'power spectral density (dB from peak)');
title(ax, sprintf('%s, path %d: spread %g Hz (two-sigma), shift %g Hz; %d segments', ...
  name, opt.path, spread, shift, K), 'interpreter', 'none');
legend(ax, {'measured (Welch)', 'Gaussian, sigma = spread/2', '+-1.5 dB', '', '-20 dB'}, ...
  'location', 'south');
hfw_png_close(fig, file);
end
