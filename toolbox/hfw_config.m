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
%   Waveform (handed to hfwModeSetup as varmilstd):
%     modointer           'short'  interleaver mode: 'ultrashort', 'short',
%                                  'medium' or 'long' (exact, lower case)
%     M                   1        superframe repetitions in the preamble, 1..32
%     N_tlc               0        TLC blocks at the head of the preamble, 0..255
%     N_fixa              9        fixed-section length, 1 or 9 (1 needs M = 1)
%     codLength           7        constraint length of the code, 7 or 9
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
%     receiver            'specified'  'specified': the specified blocks (symbol
%                                  timing, demultiplexer, hard decisions);
%                                  'coherent': hfwEqualize estimating the
%                                  channel, then hfwSoftDemap; 'genie':
%                                  hfwEqualize handed the true channel (the
%                                  channel's path gains and delays)
%     turbo               0        rounds of decoder feedback, 0 to 10
%                                  (receiver 'coherent' or 'genie' only): each
%                                  round hands hfwDecode's llrOut back to
%                                  hfwEqualize as soft symbols (varReceiver's
%                                  priorMean and priorVar), then demaps and
%                                  decodes again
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
%   Time bases: the waveform is specified at 19 200 symbols/s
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

defaults = default_config();
names = fieldnames(defaults);

cfg = defaults;
args = varargin;
if ~isempty(args) && isstruct(args{1})
  given = args{1};
  args = args(2:end);
  if numel(given) ~= 1
    bad('', 'the configuration must be a 1-by-1 struct; got a %s struct', ...
        size_text(size(given)));
  end
  f = fieldnames(given);
  for k = 1:numel(f)
    cfg = set_field(cfg, names, f{k}, given.(f{k}));
  end
end
if mod(numel(args), 2) ~= 0
  bad('', 'name/value arguments must come in pairs; got %d arguments', numel(args));
end
for k = 1:2:numel(args)
  name = args{k};
  if isa(name, 'string')
    name = char(name);
  end
  if ~ischar(name) || size(name, 1) ~= 1
    bad('', 'argument %d must be a field name (a character row)', k);
  end
  cfg = set_field(cfg, names, name, args{k + 1});
end

cfg = check_config(cfg);
end

% -------------------------------------------------------------------------
function d = default_config()
d = struct( ...
  'modointer', 'short', 'M', 1, 'N_tlc', 0, 'N_fixa', 9, 'codLength', 7, ...
  'nframe', 1, 'seed', 1, ...
  'rolloffFactor', 0.35, 'pulseDelay', 6, 'oversamplingFactor', 5, ...
  'channel', 'awgn', 'EsNodB', 10, 'channelSeed', [], 'receiver', 'specified', ...
  'turbo', 0);
end

function cfg = set_field(cfg, names, name, value)
if ~any(strcmp(name, names))
  hit = names(strcmpi(name, names));
  if ~isempty(hit)
    bad(name, 'unknown field (field names are case-sensitive: did you mean ''%s''?)', hit{1});
  end
  bad(name, 'unknown field; the fields are: %s', strjoin(names', ', '));
end
if isa(value, 'string')
  value = char(value);
end
cfg.(name) = value;
end

function cfg = check_config(cfg)
modes = {'ultrashort', 'short', 'medium', 'long'};
channels = {'bom', 'moderado', 'ruim', 'muito_ruim', 'awgn', 'none'};

cfg.modointer = check_name(cfg.modointer, 'modointer', modes);
whole_in(cfg.M, 'M', 1, 32);
whole_in(cfg.N_tlc, 'N_tlc', 0, 255);
one_of(cfg.N_fixa, 'N_fixa', [1 9]);
if cfg.N_fixa == 1 && cfg.M ~= 1
  bad('N_fixa', 'N_fixa = 1 allows only one superframe: M must be 1 (got M = %g)', cfg.M);
end
one_of(cfg.codLength, 'codLength', [7 9]);
whole_in(cfg.nframe, 'nframe', 1, Inf);
whole_in(cfg.seed, 'seed', 0, 2^32 - 1);

real_scalar(cfg.rolloffFactor, 'rolloffFactor');
if ~(cfg.rolloffFactor > 0 && cfg.rolloffFactor <= 1)
  bad('rolloffFactor', 'must lie in (0, 1]; got %g', cfg.rolloffFactor);
end
whole_in(cfg.oversamplingFactor, 'oversamplingFactor', 1, Inf);
L = cfg.oversamplingFactor;
real_scalar(cfg.pulseDelay, 'pulseDelay');
D = cfg.pulseDelay;
if ~(isfinite(D) && D >= 0)
  bad('pulseDelay', 'must be a finite number >= 0; got %g', D);
end
if 2 * L * D ~= floor(2 * L * D)
  bad('pulseDelay', ['2*oversamplingFactor*pulseDelay must be whole (it sets the ' ...
      'filter length); got 2*%g*%g = %g'], L, D, 2 * L * D);
end
if 2 * L * D + 1 > 512 * L
  bad('pulseDelay', ['the frame starts at sample 2*oversamplingFactor*pulseDelay + 1 = %g, ' ...
      'outside the frame search window of 512*oversamplingFactor = %g samples'], ...
      2 * L * D + 1, 512 * L);
end

% The largest array of a link is the fading channel's pair of tap processes,
% two numbers per transmit sample; the transmit signal has at most the
% longest preamble (M = 32, N_tlc = 255), nframe interleaver blocks of data
% blocks with their probes (2448 symbols each), a closing probe and the
% filter's tails.
blocks = struct('ultrashort', 1, 'short', 4, 'medium', 16, 'long', 64);
maxSamples = floor((2^31 - 1) / 2);
maxFrames = floor((maxSamples / L - 2 * D - 212736 - 272) / (blocks.(cfg.modointer) * 2448));
if cfg.nframe > maxFrames
  bad('nframe', ['must be a whole number from 1 to %d with modointer ''%s'', oversamplingFactor %g ' ...
      'and pulseDelay %g (a longer link would hold more than 2147483647 elements in one ' ...
      'array); got %s'], maxFrames, cfg.modointer, L, D, value_text(cfg.nframe));
end

cfg.channel = english_condition(cfg.channel);
if isempty(hfw_hf_profile(cfg.channel))
  cfg.channel = check_name(cfg.channel, 'channel', channels);
end
tau = path_delay(cfg.channel);
if ~isempty(tau)
  % The same arithmetic the channel block uses, so that a configuration
  % passes here exactly when the block accepts it.
  v = (tau * 2400) * L;
  if v - floor(v) ~= 0
    bad('oversamplingFactor', ['channel ''%s'' delays its second path by %g s, which ' ...
        'must be a whole number of samples at 2400*oversamplingFactor samples/s: ' ...
        'oversamplingFactor must be a multiple of 5; got %g'], cfg.channel, tau, L);
  end
end
real_scalar(cfg.EsNodB, 'EsNodB');
if isnan(cfg.EsNodB) || cfg.EsNodB == -Inf
  bad('EsNodB', 'must be a number or Inf (no noise); got %g', cfg.EsNodB);
end
if isempty(cfg.channelSeed)
  cfg.channelSeed = mod(cfg.seed + 1, 2^32);
end
whole_in(cfg.channelSeed, 'channelSeed', 0, 2^32 - 1);
cfg.receiver = check_name(cfg.receiver, 'receiver', {'specified', 'coherent', 'genie'});
whole_in(cfg.turbo, 'turbo', 0, 10);
if cfg.turbo > 0 && strcmp(cfg.receiver, 'specified')
  bad('turbo', ['must be 0 with receiver ''specified'' (decoder feedback needs an ' ...
                'equalising receiver); got %g'], cfg.turbo);
end

% The blocks take doubles only.
numeric = {'M', 'N_tlc', 'N_fixa', 'codLength', 'nframe', 'seed', 'rolloffFactor', ...
           'pulseDelay', 'oversamplingFactor', 'EsNodB', 'channelSeed', 'turbo'};
for k = 1:numel(numeric)
  cfg.(numeric{k}) = double(cfg.(numeric{k}));
end
end

function tau = path_delay(channel)
switch channel
  case 'bom',        tau = 0.0005;
  case 'moderado',   tau = 0.001;
  case 'ruim',       tau = 0.002;
  case 'muito_ruim', tau = 0.005;
  otherwise,         tau = [];
end
end

function value = check_name(value, field, allowed)
if ~ischar(value) || (~isempty(value) && size(value, 1) ~= 1) || ~any(strcmp(value, allowed))
  names = strcat('''', allowed, '''');
  if strcmp(field, 'channel')
    % hfwFadingSim's conditions with their English names.
    names(1:4) = strcat(names(1:4), {' (watterson-good)', ' (watterson-moderate)', ...
                                     ' (watterson-poor)', ' (watterson-very-poor)'});
    [~, profiles] = hfw_hf_profile('');
    bad(field, ['must be one of %s or a profile of hfwHFChannel at the waveform''s rate (%s, ' ...
        'or ''hf:<profile>'' for any of its profiles); got %s'], strjoin(names, ', '), ...
        strjoin(strcat('''', profiles, ''''), ', '), value_text(value));
  end
  bad(field, 'must be one of %s; got %s', strjoin(names, ', '), value_text(value));
end
end

function name = english_condition(name)
% The English names of hfwFadingSim's conditions stand for the originals
% ('good', 'moderate' and 'poor' are hfwHFChannel's).
if ischar(name) && size(name, 1) == 1
  english = {'watterson-good', 'watterson-moderate', 'watterson-poor', 'watterson-very-poor'};
  original = {'bom', 'moderado', 'ruim', 'muito_ruim'};
  k = find(strcmp(name, english));
  if ~isempty(k)
    name = original{k};
  end
end
end

function real_scalar(value, field)
if ~isnumeric(value) || ~isreal(value) || ~isscalar(value)
  bad(field, 'must be a real numeric scalar; got %s', value_text(value));
end
end

function whole_in(value, field, lo, hi)
real_scalar(value, field);
if ~(value == floor(value) && value >= lo && value <= hi)
  if isinf(hi)
    bad(field, 'must be a whole number >= %g; got %s', lo, value_text(value));
  end
  bad(field, 'must be a whole number from %.10g to %.10g; got %s', lo, hi, value_text(value));
end
end

function one_of(value, field, allowed)
real_scalar(value, field);
if ~any(value == allowed)
  bad(field, 'must be %s; got %s', strjoin(arrayfun(@num2str, allowed, 'UniformOutput', false), ' or '), ...
      value_text(value));
end
end

function t = value_text(value)
if ischar(value) && size(value, 1) <= 1
  t = ['''' value ''''];
elseif isnumeric(value) && isscalar(value)
  t = num2str(value, 10);
else
  t = sprintf('a %s %s', size_text(size(value)), class(value));
end
end

function t = size_text(sz)
t = strjoin(arrayfun(@num2str, sz, 'UniformOutput', false), '-by-');
end

function bad(field, fmt, varargin)
if isempty(field)
  prefix = 'hfw: bad configuration: ';
else
  prefix = sprintf('hfw: bad configuration, field ''%s'': ', field);
end
error('hfw:link:badConfig', '%s', [prefix sprintf(fmt, varargin{:})]);
end
