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
%   The link runs natively (hfwLink: the same code, seeds and results as
%   hfwsim and every other host); its blocks, one call each, are:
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
%   part), P = 10^(EsNodB/10). Every draw (data, fading, noise) comes from
%   the chain's own generator seeded with seed and channelSeed, not from the
%   interpreter's: the same link in hfwsim gives the same numbers, and the
%   caller's random generator is never touched. (Blocks called one by one,
%   as in the README's first link, draw from the interpreter's generator and
%   so give other realisations.)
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
%     impairments   what the link drew: frequencyOffset (Hz), frequencyDrift
%                   (Hz/s), clockOffset (ppm), startDelay, tailSeconds (s)
%     acquisition   receiver 'coherent' only: hfwAcquire's record (found,
%                   start, frequencyOffset, phase, snrdB, metric, count,
%                   countParity, waveform, modointer, codLength, widParity,
%                   widBits, probeFit) with frameFromProbes and
%                   probeTrainMetric (1 and the metric when no preamble
%                   confirmed and the frame was found from its probes), as
%                   hfwsim's and hfw.link's
%     equalizer, soft, llr, varReceiver
%                   receiver 'coherent' or 'genie' only: the equaliser's record
%                   (locked: 0 when it could not place the frame; retried:
%                   1 when its final MER was under 5 dB and the coherent
%                   receiver set the frame up again with the window of taps
%                   slid to where the probes fit best, then following no
%                   carrier; retryKept: 1 when one of those results, the
%                   better MER, was kept), the soft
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

args = varargin;
cfg = struct();
if ~isempty(args) && isstruct(args{1})
  cfg = args{1};
  args = args(2:end);
end
if mod(numel(args), 2) ~= 0
  error('hfw:link:badConfig', ...
        'hfw: bad configuration: name/value arguments must come in pairs; got %d arguments', numel(args));
end
for k = 1:2:numel(args)
  name = args{k};
  if isa(name, 'string')
    name = char(name);
  end
  if ~ischar(name) || size(name, 1) ~= 1 || ~isvarname(name)
    error('hfw:link:badConfig', 'hfw: bad configuration: argument %d must be a field name (a character row)', k);
  end
  value = args{k + 1};
  if isa(value, 'string')
    value = char(value);
  end
  cfg.(name) = value;
end

r = hfwLink(cfg, 1);
hfw_receiver_note(r.config);
rec = r.records;
report = struct();
report.config = r.config;
report.varmilstd = rec.varmilstd;
report.varShapping = rec.varShapping;
report.varWatterson = ifelse(isempty(rec.varWatterson.model), [], rec.varWatterson);
report.varHF = ifelse(isempty(rec.varHF.profile), [], rec.varHF);
report.milstd = rec.milstd;
report.tx = rec.tx;
report.shaper = rec.shaper;
report.channel = ifelse(isempty(report.varHF), rec.channel, rec.hf);
report.matched = rec.matched;
report.frameStart = r.frameStart;
report.timing = rec.timing;
report.extract = rec.extract;
report.demod = rec.demod;
report.unshuffle = rec.unshuffle;
decoded = rec.decoded;
for f = fieldnames(r.decoded)'
  decoded.(f{1}) = r.decoded.(f{1});
end
report.decoded = decoded;
report.stages = r.stages;
report.ber = r.ber;
report.seconds = r.signalSeconds;
report.merdB = r.merdB;
report.impairments = r.impairments;
if isfield(r, 'acquisition')
  report.acquisition = r.acquisition;
end
if isfield(r, 'equalizer')
  report.equalizer = rec.equalizer;
  report.equalizer.retried = r.equalizer.retried;
  report.equalizer.retryKept = r.equalizer.retryKept;
  report.soft = rec.soft;
  report.llr = rec.llr;
  report.varReceiver = rec.varReceiver;
end
report.time = r.time;
if nargout == 0
  hfw_print_report(report);
  clear report
end
end
