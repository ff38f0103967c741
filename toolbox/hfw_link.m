function report = hfw_link(varargin)
% HFW_LINK  Run the whole chain once, from configuration to coded bits.
%
%   report = hfw_link()                     one link with the defaults
%   report = hfw_link(cfg)                  CFG: a struct of configuration fields
%   report = hfw_link('name', value, ...)   defaults with some fields changed
%   report = hfw_link(cfg, 'name', value, ...)
%
%   The configuration fields, their defaults and their rules are listed in
%   HELP HFW_CONFIG (waveform: modointer, M, N_tlc, N_fixa, codLength;
%   transmitter: nframe, seed; shaping: rolloffFactor, pulseDelay,
%   oversamplingFactor; channel: channel, EsNodB, channelSeed). The whole
%   configuration is checked before any block runs.
%
%   The chain, one block call each:
%     milstd   = hfwModeSetup(varmilstd)
%     tx       = hfwSender(milstd, nframe, seed)
%     shaper   = hfwPulseShaper(tx.MultiplexOut, varShapping)
%     channel  = hfwFadingSim(shaper.out, varWatterson, varShapping)
%                ('awgn': noise added here with the same convention,
%                 'none': shaper.out unchanged; an hfwHFChannel profile:
%                 hfwHFChannel(shaper.out, varHF, varShapping))
%     matched  = hfwMatchShaper(channel.AwgnOut, varShapping)
%                (channel.out after hfwHFChannel)
%     start    = hfwFrameLock(matched.out, milstd, varShapping)
%     timing   = hfwTimingPick(matched.out, start, varShapping)
%     extract  = hfwDataExtract(timing.out, milstd)
%     demod    = hfwBitRecover(extract.out, milstd)
%     unshuffle= hfwUnshuffle(demod.DemapOut, milstd)
%   With 'receiver', 'coherent' or 'genie' (see hfw_config) the receive side
%   after the frame search is instead:
%     equalizer= hfwEqualize(matched.out, start, milstd, varShapping, varReceiver)
%     soft     = hfwSoftDemap(equalizer.out, equalizer.noiseVar, milstd)
%     llr      = hfwUnshuffle(soft.llr, milstd).out    (LLRs in encoder order)
%   With 'turbo', N (N rounds of decoder feedback), each round then runs
%     fb       = hfwDecode(llr, milstd)   (fb.llrOut: extrinsic ratios)
%   puts fb.llrOut back in transmit order (through milstd.interTable), turns
%   it into soft symbols (varReceiver.priorMean, priorVar) and runs
%   hfwEqualize, hfwSoftDemap and hfwUnshuffle again.
%   Then, for every receiver, the decoder:
%     decoded  = hfwDecode(llr, milstd)   (the hard receiver: 1 - 2*unshuffle.out)
%   extract.out holds the equalised symbols, demod their hard decisions
%   (hfwBitRecover: the signs of the LLRs) and unshuffle.out the coded bits
%   decided from the LLRs' signs; the stage table compares those. The genie
%   is handed the channel's path gains and delays: hfwFadingSim's raios and
%   [0 RER] at its 2400 symbols/s, hfwHFChannel's taps and paths(:, 1) at the
%   waveform's rate, one undelayed path for 'awgn' and 'none'. A start the frame search did not find is given as the expected
%   one: the equaliser searches around it.
%
%   Noise convention ('awgn' and the four fading conditions): symbol energy
%   Es = 1, noise variance 1/P per complex sample (sigma = sqrt((1/P)/2) per
%   part), P = 10^(EsNodB/10). For 'awgn' the noise comes from the
%   Mersenne-Twister generator seeded with channelSeed; like the blocks,
%   the link leaves the caller's random generator as it found it.
%
%   REPORT fields:
%     config        the complete configuration used (see hfw_config)
%     varmilstd, varShapping, varWatterson, varHF
%                   the records handed to the blocks (varWatterson is empty
%                   unless hfwFadingSim ran, varHF unless hfwHFChannel ran)
%     milstd        waveform parameter record (hfwModeSetup)
%     tx            transmitter record (hfwSender): BitInCodIn, CodOutInterIn,
%                   InterOutMapIn, MapOutScrambIn, ScrambOutMultiplexIn,
%                   ComplexPSKSymbols, ModConstellation, ProbeInfo, MultiplexOut
%     shaper        transmit filter record: filter (taps), out (samples)
%     channel       raios (n-by-2 tap processes, empty unless fading), RER
%                   (path delay, s), ED (Doppler spread, Hz), WattersonOutAwgnIn,
%                   noise, AwgnOut; after hfwHFChannel its own record: taps
%                   (n-by-P), paths (P-by-4), faded, noise, out
%     matched       matched filter record: filter, filterDelay (symbols), out
%     frameStart    found (sample index; empty when no start was found),
%                   expected (2*L*D + 1: both filters' delays, the first path
%                   of every channel is undelayed), ok (found == expected),
%                   window ([1, 512*L], the samples searched), and where the
%                   start fell: paths (the sample each channel path begins
%                   at: expected, and expected + the path delay in samples on
%                   the fading conditions), path (the nearest path, 1 or 2; 0
%                   when none was found), offset (samples from that path's
%                   start, positive when late), miss (true when the start
%                   fell on no path: not found, or half a symbol, L/2
%                   samples, or more from every path's start). A start on
%                   the delayed path is no miss: the receiver then decides on
%                   that path's copy of the signal.
%     timing        {out}: one sample per symbol from the frame start
%     extract       {out}: the data symbols
%     demod         {DemodOutDemapIn, DemapOut}: descrambled symbol numbers, bits
%     unshuffle     {out}: coded bits in encoder order
%     decoded       hfwDecode's record: bits (compare with tx.BitInCodIn),
%                   coded, flips, metric; and its counts: events (error
%                   events: runs of bit errors, in the order the bits enter
%                   the encoder, with fewer than 2K correct bits between
%                   consecutive errors), blocks (code blocks decoded),
%                   blockErrors (blocks with any error), ber (stages(4).rate)
%     stages        1-by-4 struct array comparing each receive stage with its
%                   transmit counterpart, fields name, received, transmitted
%                   (the record fields compared), nReceived, nTransmitted,
%                   compared (common prefix length), errors, rate:
%                     'symbols'    DemodOutDemapIn vs MapOutScrambIn, the latter
%                                  expressed as a phase step of the decision
%                                  points (mapped number * 2^bitsToSym /
%                                  numel(constellation): 8-PSK number 6 is
%                                  quarter turn 3)
%                     'bits'       DemapOut vs InterOutMapIn (interleaved order)
%                     'coded bits' unshuffle.out vs CodOutInterIn
%                     'data bits'  decoded.bits vs BitInCodIn
%     ber           coded-bit error rate (stages(3).rate); the decoded bit
%                   error rate is decoded.ber
%     seconds       the transmitted signal's duration in the channel's time
%                   base (2400 symbols/s for hfwFadingSim's conditions,
%                   milstd.symbolRate otherwise)
%     merdB         ratio, in dB, of the transmitted data symbols' energy to
%                   the energy of their difference from the received data
%                   symbols (before descrambling)
%     equalizer, soft, llr, varReceiver
%                   receiver 'coherent' or 'genie' only: the equaliser's record
%                   (locked: 0 when it could not place the frame), the soft
%                   demapper's record and the LLRs in encoder order
%     time          seconds spent in each block (hfwModeSetup ... hfwUnshuffle,
%                   channel) and in total; NaN for a block that did not run
%
%   The receive side may deliver fewer symbols than were sent (the filter
%   transients, incomplete blocks dropped); each comparison covers the common
%   prefix and says how many elements it compared. On fading channels the
%   frame search may lock on the delayed path when it is the stronger one
%   (frameStart.path is then 2), and at low Es/N0 on no path at all
%   (frameStart.miss); the error counts show the consequence, and the link
%   does not fail.
%
%   Time bases: the transmitter and the receive blocks work in symbols and
%   samples (L = oversamplingFactor per symbol) of the waveform, which runs
%   at 19 200 symbols/s (milstd.symbolRate). hfwFadingSim reads its input
%   at 2400*L samples/s: its delays (channel.RER) and Doppler spreads
%   (channel.ED) hold in that time base (see HELP HFW_CONFIG). hfwHFChannel
%   runs at milstd.symbolRate*L samples/s: its delays and spreads
%   (channel.paths) hold in real time.
%
%   Called without an output (hfw_link(...);), the link prints its stage
%   table (hfw_print_report) instead of its report: the report holds every
%   block's output, hundreds of thousands of numbers. To look inside, use
%   hfw_print_report(r, 'fields') (every record, its fields and their sizes)
%   and fieldnames(r.tx).
%
%   Errors: "hfw:link:badConfig" for a bad configuration (before any block
%   runs); any error of a block is passed on unchanged.
%
%   Example:
%     r = hfw_link('channel', 'awgn', 'EsNodB', 6);
%     hfw_print_report(r);
%     fprintf('coded-bit BER %.3g\n', r.ber);
%
%   See also hfw_config, hfw_print_report, hfw_ber_sweep, hfw_demo.

cfg = hfw_config(varargin{:});
sync = {'frequencyOffset', 'frequencyOffsetRange', 'frequencyDrift', 'frequencyDriftRange', ...
        'clockOffset', 'clockOffsetRange', 'startDelay', 'startDelayRange', 'tailSeconds'};
for k = 1:numel(sync)
  if cfg.(sync{k}) ~= 0
    error('hfw:link:native', ['hfw: field ''%s'': the synchronisation impairments run in the native ', ...
          'link only (hfwsim link --%s %g, or hfwsim sweep); got %g here'], sync{k}, sync{k}, cfg.(sync{k}), cfg.(sync{k}));
  end
end
hfw_receiver_note(cfg);
L = cfg.oversamplingFactor;
D = cfg.pulseDelay;

report = struct();
report.config = cfg;
report.varmilstd = struct('modointer', cfg.modointer, 'M', cfg.M, 'N_tlc', cfg.N_tlc, ...
  'N_fixa', cfg.N_fixa, 'codLength', cfg.codLength, 'nFrames', cfg.nframe, 'seed', cfg.seed);
report.varShapping = struct('rolloffFactor', cfg.rolloffFactor, 'pulseDelay', D, ...
  'oversamplingFactor', L);
hf = hfw_hf_profile(cfg.channel);
report.varWatterson = [];
report.varHF = [];
if ~isempty(hf)
  % hfwHFChannel at the waveform's own rate; its varHF.symbolRate is set from
  % milstd once hfwModeSetup has run.
  report.varHF = struct('profile', hf, 'paths', [], 'symbolRate', [], 'EsNodB', cfg.EsNodB, ...
    'frequencyOffset', 0, 'seed', cfg.channelSeed);
elseif ~any(strcmp(cfg.channel, {'awgn', 'none'}))
  report.varWatterson = struct('model', cfg.channel, 'EsNodB', cfg.EsNodB, ...
    'seed', cfg.channelSeed);
end
vs = report.varShapping;
time = struct();
total = tic;

t = tic;
if cfg.waveform == 6
  milstd = hfwModeSetup(report.varmilstd);
else
  milstd = hfwWaveformSetup(report.varmilstd, cfg.waveform);
end
time.hfwModeSetup = toc(t);
t = tic; tx = hfwSender(milstd, cfg.nframe, cfg.seed);        time.hfwSender = toc(t);
% The channels add noise of variance 1 / (Es/N0) for symbols of unit energy;
% Es is the mean energy of the data section's symbols (QAM data below 1), so they are
% handed the Es/N0 that gives N0 = Es / (Es/N0).
channelEsNodB = cfg.EsNodB;
es = mean_symbol_energy(milstd);
if es ~= 1
  channelEsNodB = cfg.EsNodB - 10 * log10(es);
  if ~isempty(report.varHF), report.varHF.EsNodB = channelEsNodB; end
  if ~isempty(report.varWatterson), report.varWatterson.EsNodB = channelEsNodB; end
end
t = tic; shaper = hfwPulseShaper(as_complex(tx.MultiplexOut), vs);        time.hfwPulseShaper = toc(t);
t = tic;
switch cfg.channel
  case 'none'
    x = shaper.out;
    channel = struct('raios', complex(zeros(0, 2)), 'RER', 0, 'ED', 0, ...
      'WattersonOutAwgnIn', x, 'noise', zeros(numel(x), 1), 'AwgnOut', x);
  case 'awgn'
    channel = hfw_awgn(shaper.out, channelEsNodB, cfg.channelSeed);
  otherwise
    if isempty(hf)
      channel = hfwFadingSim(as_complex(shaper.out), report.varWatterson, vs);
    else
      report.varHF.symbolRate = milstd.symbolRate;
      channel = hfwHFChannel(shaper.out, report.varHF, vs);
    end
end
time.channel = toc(t);
if isempty(hf)
  received = channel.AwgnOut;
else
  received = channel.out;
end
t = tic; matched = hfwMatchShaper(as_complex(received), vs); time.hfwMatchShaper = toc(t);
t = tic; found = hfwFrameLock(as_complex(matched.out), milstd, vs);     time.hfwFrameLock = toc(t);

expected = 2 * L * D + 1;
report.milstd = milstd;
report.tx = tx;
report.shaper = shaper;
report.channel = channel;
report.matched = matched;
report.frameStart = locate_start(found, expected, cfg, L, channel, milstd.symbolRate);

empty = complex(zeros(0, 1));
timing = struct('out', empty);
extract = struct('out', empty);
demod = struct('DemodOutDemapIn', zeros(0, 1), 'DemapOut', zeros(0, 1));
unshuffle = struct('out', zeros(0, 1));
if ~strcmp(cfg.receiver, 'hard')
  vr = struct('mode', 'coherent');
  if strcmp(cfg.receiver, 'genie')
    if ~isempty(hf) && ~isempty(channel.taps)
      % hfwHFChannel: its taps and path delays, at the waveform's rate.
      vr = struct('mode', 'genie', 'taps', channel.taps, 'delays', channel.paths(:, 1), ...
                  'channelSymbolRate', milstd.symbolRate);
    elseif ~isempty(report.varWatterson)
      vr = struct('mode', 'genie', 'taps', channel.raios, 'delays', [0 channel.RER], ...
                  'channelSymbolRate', 2400);
    else
      vr = struct('mode', 'genie', 'taps', complex(1), 'delays', 0);
    end
  end
  coarse = found;
  if isempty(coarse)
    coarse = expected;
  end
  t = tic;
  report.varReceiver = vr;
  report.equalizer = hfwEqualize(as_complex(matched.out), coarse, milstd, vs, vr);
  report.soft = hfwSoftDemap(as_complex(report.equalizer.out), report.equalizer.noiseVar, milstd);
  extract = struct('out', report.equalizer.out);
  demod = hfwBitRecover(as_complex(extract.out), milstd);
  llr = report.soft.llr;
  nWhole = floor(numel(llr) / milstd.interLength) * milstd.interLength;
  report.llr = zeros(0, 1);
  if nWhole > 0
    report.llr = hfwUnshuffle(llr(1:nWhole), milstd).out;
  end
  % Decoder feedback ('turbo' rounds): the extrinsic ratios back to transmit
  % order (received bit j of a block is encoder bit interTable(j)), as soft
  % symbols into the equaliser, then demapped and deinterleaved again.
  for round = 1:cfg.turbo
    if ~report.equalizer.locked || nWhole == 0
      break;
    end
    fb = hfwDecode(report.llr, milstd);
    W = milstd.interLength;
    idx = reshape(milstd.interTable(:), [], 1) + (0:nWhole / W - 1) * W;
    prior = zeros(numel(llr), 1);
    prior(1:nWhole) = fb.llrOut(idx(:));
    [vr.priorMean, vr.priorVar] = soft_symbols(prior, milstd);
    report.equalizer = hfwEqualize(as_complex(matched.out), coarse, milstd, vs, vr);
    report.soft = hfwSoftDemap(as_complex(report.equalizer.out), report.equalizer.noiseVar, milstd);
    llr = report.soft.llr;
    report.llr = hfwUnshuffle(llr(1:nWhole), milstd).out;
  end
  if cfg.turbo > 0
    report.varReceiver = vr;
    extract = struct('out', report.equalizer.out);
    demod = hfwBitRecover(as_complex(extract.out), milstd);
  end
  unshuffle = struct('out', double(report.llr < 0));
  time.receiver = toc(t);
elseif ~isempty(found)
  t = tic; timing = hfwTimingPick(as_complex(matched.out), found, vs);  time.hfwTimingPick = toc(t);
  t = tic; extract = hfwDataExtract(as_complex(timing.out), milstd);    time.hfwDataExtract = toc(t);
  t = tic; demod = hfwBitRecover(as_complex(extract.out), milstd);      time.hfwBitRecover = toc(t);
  % The deinterleaver takes whole interleaver blocks; anything beyond the
  % last whole block cannot be put back in order and is left out.
  bits = demod.DemapOut;
  nWhole = floor(numel(bits) / milstd.interLength) * milstd.interLength;
  t = tic;
  if nWhole > 0
    unshuffle = hfwUnshuffle(bits(1:nWhole), milstd);
  end
  time.hfwUnshuffle = toc(t);
end
% The decoder: the LLRs in encoder order, or the hard bits as 1 - 2b.
t = tic;
if ~strcmp(cfg.receiver, 'hard')
  decIn = report.llr;
else
  decIn = 1 - 2 * unshuffle.out;
end
if isempty(decIn)
  decoded = struct('bits', zeros(0, 1), 'coded', zeros(0, 1), 'flips', zeros(0, 1), 'metric', zeros(0, 1));
else
  decoded = hfwDecode(decIn, milstd);
end
time.hfwDecode = toc(t);
time.total = toc(total);

report.timing = timing;
report.extract = extract;
report.demod = demod;
report.unshuffle = unshuffle;

% The demodulator decides among 2^bitsToSym phases; the transmitter numbers
% the points of the full constellation. Express the mapped numbers in the
% demodulator's phase steps so that the two compare directly.
if milstd.bitsToSym <= 3
  txSymbols = tx.MapOutScrambIn * (2^milstd.bitsToSym / numel(milstd.constellation));
else
  txSymbols = tx.MapOutScrambIn;
end
report.stages = [ ...
  compare_stage('symbols', 'DemodOutDemapIn', 'MapOutScrambIn', demod.DemodOutDemapIn, txSymbols), ...
  compare_stage('bits', 'DemapOut', 'InterOutMapIn', demod.DemapOut, tx.InterOutMapIn), ...
  compare_stage('coded bits', 'out', 'CodOutInterIn', unshuffle.out, tx.CodOutInterIn), ...
  compare_stage('data bits', 'decoded', 'BitInCodIn', decoded.bits, tx.BitInCodIn)];
report.ber = report.stages(3).rate;
[decoded.events, decoded.blocks, decoded.blockErrors] = ...
  decoded_errors(decoded.bits, tx.BitInCodIn, milstd.inputBitsPerInter, milstd.codLength);
decoded.ber = report.stages(4).rate;
report.decoded = decoded;
if isempty(report.varWatterson)
  report.seconds = numel(tx.MultiplexOut) / milstd.symbolRate;
else
  report.seconds = numel(tx.MultiplexOut) / 2400;
end

n = min(numel(extract.out), numel(tx.ComplexPSKSymbols));
s = tx.ComplexPSKSymbols(1:n);
e = extract.out(1:n) - s;
report.merdB = 10 * log10(sum(abs(s).^2) / sum(abs(e).^2));
report.time = orderfields_like(time, {'hfwModeSetup', 'hfwSender', 'hfwPulseShaper', ...
  'channel', 'hfwMatchShaper', 'hfwFrameLock', 'hfwTimingPick', 'hfwDataExtract', ...
  'hfwBitRecover', 'hfwUnshuffle', 'receiver', 'hfwDecode', 'total'});
if nargout == 0
  hfw_print_report(report);
  clear report
end
end

% -------------------------------------------------------------------------
function fs = locate_start(found, expected, cfg, L, channel, symbolRate)
% Where the start fell among the channel's paths: the nearest path and the
% samples from its start; a miss when not found or half a symbol or more
% from every path.
paths = expected;
table = hfw_config_fields();
if any(strcmp(cfg.channel, {table.conditions.name}))
  % hfwFadingSim: its second path's delay (RER) at 2400 symbols/s.
  paths(2) = expected + round(channel.RER * 2400 * L);
elseif isfield(channel, 'paths') && rows(channel.paths) == 2
  % hfwHFChannel: a delay that is not whole samples begins at the nearest one.
  paths(2) = expected + round(channel.paths(2, 1) * symbolRate * L);
end
path = 0;
offset = 0;
miss = true;
if ~isempty(found)
  [~, path] = min(abs(found - paths));   % the first path on a tie
  offset = found - paths(path);
  miss = ~(2 * abs(offset) < L);
end
fs = struct('found', found, 'expected', expected, 'ok', isequal(found, expected), ...
  'window', [1, 512 * L], 'paths', paths, 'path', path, 'offset', offset, 'miss', miss);
end

% -------------------------------------------------------------------------
function [events, blocks, blockErrors] = decoded_errors(x, y, n, K)
% Error events, blocks and blocks in error of whole code blocks of n bits,
% in encoder order: step t (zero-based) carries bit mod(start + t + K - 1, n)
% of the block, start = K - 1 (the rotation before encoding).
blocks = floor(min(numel(x), numel(y)) / n);
events = 0;
blockErrors = 0;
if blocks == 0
  return;
end
order = mod(K - 1 + (0:n - 1)' + K - 1, n) + 1;
for b = 1:blocks
  idx = (b - 1) * n + order;
  t = find(x(idx) ~= y(idx));
  if ~isempty(t)
    blockErrors = blockErrors + 1;
    events = events + 1 + sum(diff(t) > 2 * K);
  end
end
end

function st = compare_stage(name, rxName, txName, rx, tx)
n = min(numel(rx), numel(tx));
errors = sum(rx(1:n) ~= tx(1:n));
rate = errors / n;
if n == 0
  rate = NaN;
end
st = struct('name', name, 'received', rxName, 'transmitted', txName, ...
  'nReceived', numel(rx), 'nTransmitted', numel(tx), 'compared', n, ...
  'errors', errors, 'rate', rate);
end

function x = as_complex(x)
% The blocks take complex signals only, and Octave narrows a complex result
% whose imaginary parts all vanish to real on its way out of a block.
if isreal(x)
  x = complex(x);
end
end

function out = orderfields_like(s, order)
out = struct();
for k = 1:numel(order)
  if isfield(s, order{k})
    out.(order{k}) = s.(order{k});
  else
    out.(order{k}) = NaN;   % the block did not run
  end
end
end

% Mean and variance of each transmitted (scrambled) point from a priori bit
% ratios (bitsToSym per symbol, most significant first), the bits taken as
% independent: the points exp(2 pi i k / M) carry the bit groups demapper(k+1).
function es = mean_symbol_energy(milstd)
% Es: the mean energy per symbol of data blocks with their probes (probes at
% 1, the data at the constellation's mean energy).
es = 1;
if milstd.bitsToSym > 3
  P = min(numel(milstd.constellation), 2^milstd.bitsToSym);
  c = milstd.constellation(1:P);
  ec = sum(real(c).^2 + imag(c).^2) / P;   % as the native link sums them
  es = (milstd.dataLength * ec + milstd.probeLength) / (milstd.dataLength + milstd.probeLength);
end
end

function [m, v] = soft_symbols(prior, milstd)
nb = milstd.bitsToSym;
M = 2^nb;
L = reshape(prior, nb, []).';
labels = reshape(milstd.demapper(1:M), 1, []);
logp = zeros(size(L, 1), M);
for b = 1:nb
  bit = bitand(bitshift(labels, -(nb - b)), 1);  % bit b of every point's group
  logp = logp + L(:, b) * (0.5 - bit);
end
p = exp(logp - max(logp, [], 2));
pos = mod((0:size(L, 1) - 1).', milstd.dataLength) + 1;
if nb > 3
  % QAM: point k (before scrambling) is sent as point bitxor(k, s).
  s = reshape(milstd.scrambler(pos), [], 1);
  C = reshape(milstd.constellation(bitxor(repmat(0:M - 1, numel(s), 1), repmat(s, 1, M)) + 1), numel(s), M);
  w = sum(p, 2);
  m = sum(p .* C, 2) ./ w;
  v = min(max(sum(p .* abs(C).^2, 2) ./ w - abs(m).^2, 0), 1);
  return
end
points = exp(2i * pi * (0:M - 1).' / M);
m = (p * points) ./ sum(p, 2);
v = min(max(1 - abs(m).^2, 0), 1);
pos = mod((0:numel(m) - 1).', milstd.dataLength) + 1;
m = m .* exp(1i * pi * reshape(milstd.scrambler(pos), [], 1) / 4);
m = m(:);
end
