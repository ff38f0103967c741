% HFWFADINGSIM  HF channel: two-path Watterson fading, then white Gaussian noise.
%
%   channel = hfwFadingSim(WattersonIn, varWatterson, varShapping)
%
%   Two equal-power paths (-3 dB each), the second delayed by a whole
%   number of samples; each multiplied by its own complex Gaussian tap
%   process with a Gaussian Doppler spectrum (a sum of 20 complex sinusoids
%   with random frequencies and amplitudes, fixed for the call). The
%   channel runs at 2400*L samples per second (L = oversamplingFactor).
%
%   Time base: the channel reads its input as 2400 symbols per second, L
%   samples each, whereas the waveform runs at 19 200 symbols per
%   second (milstd.symbolRate). Its delays and Doppler spreads hold in its
%   own time base: 'ruim' delays the second path by 2 ms = 4.8 symbols =
%   24 samples at L = 5, and its 1 Hz spread fades over about 2400
%   symbols. At the waveform's own rate the same channel would have a delay
%   of 0.25 ms and an 8 Hz spread.
%   Then complex white Gaussian noise is added with variance 1/P per
%   complex sample, P = 10^(EsNodB/10), taking the symbol energy as 1 (unit
%   power symbols through the unit-energy transmit filter).
%
%   Conditions (varWatterson.model, exact and case-sensitive):
%     'bom'         delay 0.5 ms, Doppler spread 0.1 Hz
%     'moderado'    delay 1 ms,   Doppler spread 0.5 Hz
%     'ruim'        delay 2 ms,   Doppler spread 1 Hz
%     'muito_ruim'  delay 5 ms,   Doppler spread 5 Hz
%   The delay in samples is delay*2400*L; it must be whole, so 'bom',
%   'moderado' and 'ruim' need L to be a multiple of 5. These four names
%   are the only models: 'awgn' (noise alone) and 'none' belong to
%   hfw_link's channel field, and the English names 'watterson-good',
%   'watterson-moderate', 'watterson-poor', 'watterson-very-poor' are
%   understood by the toolbox (hfw_link, hfw_config) and hfwsim, which check
%   the name and list the valid ones before any block runs. (There, 'good',
%   'moderate' and 'poor' are hfwHFChannel's mid-latitude profiles, at the
%   waveform's own rate.) Any other model ends the call with the block's own
%   message.
%
%   Random numbers come from the host's Mersenne-Twister generator seeded
%   with varWatterson.seed at the start of the call; the caller's generator
%   settings are restored at the end, so equal arguments give equal fading
%   and noise and the caller's own random stream is not disturbed.
%
%   Arguments:
%     WattersonIn   complex column of n transmit samples
%     varWatterson  1-by-1 struct with exactly these fields:
%                     model   char row, one of the four conditions
%                     EsNodB  symbol energy over noise density, dB (Inf: no noise)
%                     seed    generator seed, whole, >= 0
%     varShapping   struct {rolloffFactor, pulseDelay, oversamplingFactor};
%                   only oversamplingFactor is used
%
%   channel, a 1-by-1 struct (Dp = path delay in samples):
%     raios               n-by-2 complex tap gains, one column per path
%     RER                 path delay, seconds
%     ED                  Doppler spread, Hz
%     WattersonOutAwgnIn  faded signal before noise, (n + Dp) complex column
%     noise               the noise added, (n + Dp) complex column
%     AwgnOut             WattersonOutAwgnIn + noise, the channel output
%
%   Errors: wrong argument count ("3 inputs required for entry-point
%   'hfwFadingSim'."); arguments of the wrong form ("hfw:import:...");
%   an unknown model ("ERRO! Tipo de canal Watterson invalido."); a delay
%   that is not a whole number of samples ("ERRO! Superamostragem
%   incompativel com o atraso entre raios Watterson desejado.").
%
%   Example:
%     vs = struct('rolloffFactor', 0.35, 'pulseDelay', 6, 'oversamplingFactor', 5);
%     vw = struct('model', 'ruim', 'EsNodB', 15, 'seed', 7);
%     ch = hfwFadingSim(complex(ones(12000, 1)), vw, vs);
%     plot(20*log10(abs(ch.raios)))   % one second of both paths' fading
%
%   See also hfwPulseShaper, hfwMatchShaper, hfw_plot_taps, hfw_link.
function varargout = hfwFadingSim(varargin) %#ok<STOUT>
error('hfw:mex:missing', 'hfwFadingSim: the compiled block hfwFadingSim.mex is missing; rebuild or reinstall hfw');
end
