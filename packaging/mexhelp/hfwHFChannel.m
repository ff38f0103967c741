% HFWHFCHANNEL  Physical HF channel at the waveform's own rate, with the standard test conditions.
%
%   ch = hfwHFChannel(x, varHF, varShapping)
%
%   The ionospheric channel as HF modem test conditions define it, at
%   L*symbolRate samples per second (L = varShapping.oversamplingFactor;
%   symbolRate 19200 for this waveform). Each path p is delayed by its own
%   delay (delays that are not whole samples by band-limited interpolation,
%   a Kaiser-windowed sinc of 24 taps) and multiplied by its own gain z_p(t):
%   a complex Gaussian process whose power spectrum is a Gaussian centred on
%   the path's Doppler shift, with standard deviation half the stated spread
%   (the two-sigma definition), scaled to the path's mean power. The gain is
%   white Gaussian noise through a Gaussian filter at a low rate (at least 64
%   standard deviations of the spectrum), linearly interpolated up to the
%   sample rate; it runs continuously over the whole call. Paths are
%   independent. A path with spread 0 is fixed: gain 10^(power/20) turning at
%   its shift. Then the whole signal is turned by frequencyOffset, and complex
%   white Gaussian noise of variance 1/P per complex sample is added,
%   P = 10^(EsNodB/10), taking the symbol energy as 1 (unit-power symbols
%   through the unit-energy transmit filter).
%
%   Which channel to use: hfwHFChannel for the waveform as it is sent (19 200
%   symbols/s), the standard conditions and paths of your own; hfwFadingSim
%   for the two-path Watterson channel's four conditions at its fixed 2400 symbols/s
%   (against the waveform's samples its delays are 8 times too short and its
%   fading 8 times too fast).
%
%   Profiles (varHF.profile, exact and case-sensitive; delay of the second
%   path / two-sigma Doppler spread of both; two-path profiles have two
%   equal paths of -3.01 dB each, no shift):
%     'itu-low-quiet'                 0.5 ms / 0.5 Hz
%     'itu-low-moderate'              2 ms   / 1.5 Hz
%     'itu-low-disturbed'             6 ms   / 10 Hz
%     'itu-mid-quiet'      or 'good'      0.5 ms / 0.1 Hz
%     'itu-mid-moderate'   or 'moderate'  1 ms   / 0.5 Hz
%     'itu-mid-disturbed'  or 'poor'      2 ms   / 1 Hz
%     'itu-mid-nvis'                  7 ms   / 1 Hz   (disturbed, near-vertical)
%     'itu-high-quiet'                1 ms   / 0.5 Hz
%     'itu-high-moderate'             3 ms   / 10 Hz
%     'itu-high-disturbed'            7 ms   / 30 Hz
%     'bom'                           0.5 ms / 0.1 Hz  (hfwFadingSim's conditions,
%     'moderado'                      1 ms   / 0.5 Hz   at this block's rate)
%     'ruim'                          2 ms   / 1 Hz
%     'muito_ruim'                    5 ms   / 5 Hz
%     'flat'      one path, 0 dB, 1 Hz spread (flat Rayleigh fading)
%     'awgn'      one fixed path of gain 1: noise only
%     'custom'    the paths given in varHF.paths
%
%   Arguments:
%     x            complex column of n transmit samples, L per symbol (a real
%                  column is taken as a signal with zero imaginary part)
%     varHF        1-by-1 struct with exactly these fields:
%                    profile          char row, a profile above or 'custom'
%                    paths            for 'custom': P-by-4 real, one row per path
%                                     [delay s (>= 0), mean power dB,
%                                      two-sigma Doppler spread Hz (0: fixed
%                                      path; else 1e-6 .. fs/8),
%                                      Doppler shift Hz (|shift| <= fs/2)],
%                                     1 <= P <= 64; ignored (may be []) otherwise
%                    symbolRate       symbols per second of x (19200)
%                    EsNodB           symbol energy over noise density, dB
%                                     (Inf: no noise, and nothing drawn for it)
%                    frequencyOffset  Hz, turns the whole received signal;
%                                     |frequencyOffset| <= L*symbolRate/2
%                    seed             generator seed, whole, 0 .. 2^32-1
%     varShapping  struct {rolloffFactor, pulseDelay, oversamplingFactor};
%                  only oversamplingFactor (L, whole >= 1) is used
%
%   ch, a 1-by-1 struct (D = the longest delay in samples, rounded up):
%     taps   n-by-P complex: each path's gain at the time of each input sample
%     paths  P-by-4: the paths used, as in varHF.paths
%     faded  the multipath signal before noise, (n + D) complex column:
%            faded(k) = e^(i 2 pi fo (k-1)/fs) * sum over p of
%                       (x .* taps(:, p)) delayed by delay_p * fs samples
%     noise  the noise added, (n + D) complex column
%     out    faded + noise, the channel output
%
%   Random numbers come from the host's Mersenne-Twister generator seeded
%   with varHF.seed at the start of the call (randn(W, 2) for each fading
%   path in order, then randn(n + D, 1) twice for the noise); the caller's
%   generator settings are restored on every way out of the call, so equal
%   arguments give equal results and the caller's own random stream is not
%   disturbed.
%
%   Errors: wrong argument count ("3 inputs required for entry-point
%   'hfwHFChannel'."); arguments of the wrong form ("hfw:import:...");
%   an unknown profile ("hfw:hfchannel:unknownProfile"); a value out of
%   range ("hfw:hfchannel:badValue"); each message names the argument and
%   the field, what was expected and what was given.
%
%   Example:
%     vs = struct('rolloffFactor', 0.35, 'pulseDelay', 6, 'oversamplingFactor', 4);
%     v = struct('profile', 'poor', 'paths', [], 'symbolRate', 19200, ...
%                'EsNodB', 15, 'frequencyOffset', 0, 'seed', 7);
%     ch = hfwHFChannel(complex(ones(10 * 76800, 1)), v, vs);
%     t = (0:rows(ch.taps) - 1) / 76800;
%     plot(t, 20*log10(abs(ch.taps)))   % ten seconds of both paths' fading
%
%     v.profile = 'custom';             % three paths of your own
%     v.paths = [0 0 0.5 0; 0.0011 -3 1 0.7; 0.004 -10 0 0];
%     ch = hfwHFChannel(complex(ones(76800, 1)), v, vs);
%
%   See also hfwFadingSim, hfwPulseShaper, hfwMatchShaper, hfw_plot_taps, hfw_link.
function varargout = hfwHFChannel(varargin) %#ok<STOUT>
error('hfw:mex:missing', 'hfwHFChannel: the compiled block hfwHFChannel.mex is missing; rebuild or reinstall hfw');
end
