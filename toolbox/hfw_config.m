function cfg = hfw_config(varargin)
% HFW_CONFIG  Complete and check a link configuration.
%
%   cfg = hfw_config()                     the default configuration
%   cfg = hfw_config(cfg)                  fills the missing fields of CFG
%   cfg = hfw_config('name', value, ...)   defaults, with some fields changed
%   cfg = hfw_config(cfg, 'name', value, ...)
%
%   Returns a struct with every field of the table below, checked. A field
%   that is missing takes its default; together the defaults form a chain
%   that works (a link takes about a tenth of a second).
%
%   Waveform (handed to hfwModeSetup or hfwWaveformSetup as varmilstd):
%     modointer           'short'  interleaver mode: 'ultrashort', 'short',
%                                  'medium' or 'long' (exact, lower case)
%     M                   1        superframe repetitions in the preamble, 1..32
%     N_tlc               0        TLC blocks at the head of the preamble, 0..255
%     N_fixa              9        fixed-section length, 1 or 9 (1 needs M = 1)
%     codLength           7        constraint length of the code, 7 or 9
%     waveform            6        5 BPSK, 6 QPSK, 7 8-PSK, 8 16-QAM, 9 32-QAM,
%                                  10 64-QAM (12.8 to 76.8 kbit/s, the same
%                                  frame and rate-3/4 code; 6 through
%                                  hfwModeSetup, the others through
%                                  hfwWaveformSetup; see docs/waveforms.md)
%   Transmitter (hfwSender):
%     nframe              1        interleaver blocks of data to send, whole >= 1
%                                  (at most about 2^30 samples a link: 21909
%                                  blocks with the other defaults)
%     seed                1        seed of the data bits, whole, 0 <= seed < 2^32
%   Pulse shaping (varShapping, for both filters and the receive blocks):
%     rolloffFactor       0.35     roll-off of the root-raised-cosine pulse, (0, 1]
%     pulseDelay          6        pulse half-length in symbols, >= 0
%     oversamplingFactor  5        samples per symbol, whole >= 1
%   Channel:
%     channel             'awgn'   'bom', 'moderado', 'ruim', 'muito_ruim'
%                                  (hfwFadingSim's two-path fading with noise,
%                                  at 2400 symbols/s; in English
%                                  'watterson-good', 'watterson-moderate',
%                                  'watterson-poor', 'watterson-very-poor',
%                                  taken as the same conditions and stored
%                                  under their original names), 'awgn' (noise
%                                  only) or 'none' (no channel: the transmit
%                                  filter feeds the matched filter), or a
%                                  profile of hfwHFChannel, the channel at the
%                                  waveform's own rate (19 200 symbols/s):
%                                  'itu-low-quiet', 'itu-low-moderate',
%                                  'itu-low-disturbed', 'itu-mid-quiet' (or
%                                  'good'), 'itu-mid-moderate' (or
%                                  'moderate'), 'itu-mid-disturbed' (or
%                                  'poor'), 'itu-mid-nvis', 'itu-high-quiet',
%                                  'itu-high-moderate', 'itu-high-disturbed',
%                                  'flat', or 'hf:<profile>' for any of its
%                                  profiles ('hf:ruim', 'hf:awgn'; see help
%                                  hfwHFChannel)
%     EsNodB              10       symbol energy over noise density in dB; Inf
%                                  gives no noise
%     channelSeed         seed+1   seed of the fading and noise draws
%   Receiver:
%     receiver            'coherent'  'coherent': hfwEqualize estimating the
%                                  channel, then hfwSoftDemap; 'genie':
%                                  hfwEqualize handed the true channel (the
%                                  channel's path gains and delays); 'hard':
%                                  the core blocks' symbol timing,
%                                  demultiplexer and fixed-phase hard
%                                  decisions, no equaliser (through fading
%                                  about half of the coded bits come out
%                                  wrong at any Es/N0; said once per session)
%     turbo               0        rounds of decoder feedback, 0 to 10
%                                  (receiver 'coherent' or 'genie' only): each
%                                  round hands hfwDecode's llrOut back to
%                                  hfwEqualize as soft symbols (varReceiver's
%                                  priorMean and priorVar), then demaps and
%                                  decodes again
%     demapper            'maxlog' soft demapper of 'coherent' and 'genie':
%                                  'maxlog' (per bit, the nearest point of
%                                  each bit value) or 'exact' (hfwSoftDemap's
%                                  sum over all points); they differ on the
%                                  QAM waveforms 8 to 10 only
%   Synchronisation impairments (in the channel's time base; the equalising
%   receivers then acquire the frame with hfwAcquire):
%     frequencyOffset       0      carrier offset, Hz, -1000..1000
%     frequencyOffsetRange  0      plus a draw per link uniform in +-range, Hz
%     frequencyDrift        0      linear drift of the offset, Hz/s, -100..100
%     frequencyDriftRange   0      plus a draw per link uniform in +-range
%     clockOffset           0      sample clock error, ppm, -1000..1000 (the
%                                  received signal is resampled)
%     clockOffsetRange      0      plus a draw per link uniform in +-range
%     startDelay            0      seconds of noise before the burst, 0..60
%     startDelayRange       0      plus a draw per link uniform in [0, range]
%     tailSeconds           0      seconds of noise after the burst, 0..60
%
%   Rules checked across fields:
%     - N_fixa = 1 requires M = 1;
%     - 2*oversamplingFactor*pulseDelay must be whole (the filter length);
%     - the frame start 2*oversamplingFactor*pulseDelay + 1 must lie inside
%       the frame search window of 512*oversamplingFactor samples;
%     - for 'bom', 'moderado' and 'ruim' the path delay (0.5, 1 and 2 ms) must
%       be a whole number of samples at 2400*oversamplingFactor samples per
%       second: oversamplingFactor must be a multiple of 5;
%     - the link's largest array (the fading channel's two tap processes, two
%       numbers per transmit sample) must stay within 2^31 - 1 elements,
%       which bounds nframe for given modointer, oversamplingFactor and
%       pulseDelay.
%
%   Time bases: the waveform runs at 19 200 symbols/s
%   (milstd.symbolRate), but the channel block reads its input at 2400
%   symbols/s, 2400*oversamplingFactor samples/s. Its path delays and
%   Doppler spreads (in seconds and Hz) therefore hold in that time base: a
%   2 ms delay is 4.8 symbols, and one second of the channel's fading is
%   2400 symbols. In the waveform's own time base the same channel has
%   delays 8 times shorter and Doppler spreads 8 times wider.
%
%   Errors: identifier "hfw:link:badConfig"; the message names the field and
%   says what it must be and what was given.
%
%   Example:
%     cfg = hfw_config('channel', 'ruim', 'EsNodB', 15);
%     r = hfw_link(cfg);
%
%   See also hfw_link, hfw_ber_sweep.

% Argument handling here; the defaults, the rules and their messages are the
% native configuration's (hfwConfig), which the link itself runs by.
cfg = struct();
args = varargin;
if ~isempty(args) && isstruct(args{1})
  cfg = args{1};
  args = args(2:end);
  if numel(cfg) ~= 1
    bad('the configuration must be a 1-by-1 struct; got a %s struct', ...
        strjoin(arrayfun(@num2str, size(cfg), 'UniformOutput', false), '-by-'));
  end
end
if mod(numel(args), 2) ~= 0
  bad('name/value arguments must come in pairs; got %d arguments', numel(args));
end
for k = 1:2:numel(args)
  name = args{k};
  if isa(name, 'string')
    name = char(name);
  end
  if ~ischar(name) || size(name, 1) ~= 1
    bad('argument %d must be a field name (a character row)', k);
  end
  cfg.(name) = args{k + 1};
end
for f = fieldnames(cfg)'
  if isa(cfg.(f{1}), 'string')
    cfg.(f{1}) = char(cfg.(f{1}));
  end
end
cfg = hfwConfig(cfg);
end

function bad(fmt, varargin)
t = hfw_config_fields();
error('hfw:link:badConfig', '%s', [t.messages.prefix sprintf(fmt, varargin{:})]);
end
