% HFWEQUALIZE  Receiver: frame placement, channel estimation and equalisation.
%
%   eq = hfwEqualize(rx, frameStart, milstd, varShapping, varReceiver)
%
%   Finds the preamble (correlating around frameStart at every sample
%   offset), searches the probes of the whole frame for paths within 2.5 ms
%   of its strongest tap (a path faded while the preamble was sent is
%   found all the same), places the frame on the earliest path kept,
%   estimates the channel on the symbol grid from every probe by least
%   squares (taps more than pruneDb below the strongest, or lost in the
%   noise, are dropped), and equalises each data
%   block in the frequency domain: the probe before a block and the one
%   after it carry the same symbols, so block plus closing probe is one
%   period of a circular convolution. Later passes cancel the interference
%   of the symbols decided in the pass before (soft decisions, each symbol
%   estimated without its own), follow the channel between probes from the
%   decisions, and remove its change within the block.
%
%   Arguments:
%     rx           complex column: hfwMatchShaper's out, L samples per symbol
%     frameStart   sample of the first preamble symbol as hfwFrameLock found
%                  it (a coarse start; the receiver refines it)
%     milstd       parameter record from hfwModeSetup (phase constellations:
%                  bitsToSym 1, 2 or 3)
%     varShapping  the shaping record (roll-off, pulseDelay, L)
%     varReceiver  1-by-1 struct of settings, every field optional
%                  (struct() gives the defaults):
%       mode               'coherent' (default): estimates the channel;
%                          'genie': is handed the channel instead
%       iterations         decision-directed passes after the first (2; 0-10)
%       pruneDb            taps weaker than the strongest by more than this
%                          many dB are dropped (30)
%       taps               genie: n-by-P path gains at the time of each
%                          channel input sample (hfwFadingSim's raios, or
%                          hfwHFChannel's taps; n from numel(rx) less
%                          2*L*D, less the longest delay in samples, less
%                          one, up to numel(rx)), or 1-by-P for fixed paths
%       delays             genie: the P path delays in seconds ([0 RER] for
%                          hfwFadingSim, paths(:,1) for hfwHFChannel)
%       channelSymbolRate  genie: symbol rate of the channel's time base
%                          (0 = milstd.symbolRate; 2400 for hfwFadingSim)
%       priorMean          priors from outside (an iterative receiver's
%       priorVar           decoder): per data symbol, in the order of out,
%                          the mean of the transmitted (scrambled) point
%                          (complex column) and the variance about it
%                          (0 to 1); both empty (default) or both with one
%                          value per data symbol of the frame. With priors
%                          the channel is estimated again over the data
%                          blocks from the reliable symbols (coherent mode),
%                          and each block is equalised once against them,
%                          iterations ignored; out then leaves each symbol's
%                          own prior out (soft interference cancellation).
%                  The genie takes rx to be the matched filter's output of a
%                  transmission whose first sample entered the channel first
%                  (as hfw_link runs it) and ignores frameStart.
%
%   eq, a 1-by-1 struct:
%     out            equalised data symbols, in hfwDataExtract's order and
%                    number: estimates of the transmitted (scrambled) points
%     noiseVar       variance of the noise and interference left in each
%     start          sample of the first preamble symbol on the earliest kept tap
%     locked         1 when the preamble was found; 0 is a frame miss: out is
%                    zeros and noiseVar Inf (erasures)
%     tapDelays      delays of the kept taps, symbols after start
%     channel        taps (rows) at each probe (column k+1: probe after block k)
%     noiseEstimate  noise variance per symbol measured on the probes
%     mer            modulation error ratio of out against its nearest
%                    points, dB (optimistic where decisions are often wrong)
%
%   Errors: arguments of the wrong form ("hfw:import:..."); values out of
%   range, naming argument and field ("hfw:receiver:badInput"); rx without
%   one whole data block.
%
%   Example (r from hfw_link):
%     eq = hfwEqualize(r.matched.out, r.frameStart.found, r.milstd, r.varShapping, struct());
%     d = hfwSoftDemap(eq.out, eq.noiseVar, r.milstd);
%     mean((d.llr < 0) ~= r.tx.InterOutMapIn(1:numel(d.llr)))
%
%   See also hfwSoftDemap, hfwFrameLock, hfwDataExtract.
function varargout = hfwEqualize(varargin) %#ok<STOUT>
error('hfw:mex:missing', 'hfwEqualize: the compiled block hfwEqualize.mex is missing; rebuild or reinstall hfw');
end
