% HFWBITRECOVER  Demodulator: hard decisions, descrambling and demapping to bits.
%
%   demod = hfwBitRecover(DemodulatorIn, milstd)
%
%   Rotates symbol j of every data block back by 45 degrees times
%   scrambler(j), decides each symbol as the nearest of the 2^bitsToSym
%   ideal points exp(2i*pi*k/2^bitsToSym) (for this waveform: four points,
%   quarter turns k = 0..3) and turns k into bitsToSym bits through the
%   demapper, most significant bit first. Hard decisions only; no channel
%   estimate, so a channel phase rotation turns into decision errors.
%
%   Arguments:
%     DemodulatorIn  complex column of data symbols (hfwDataExtract out), a
%                    whole number of data blocks (dataLength symbols each)
%     milstd         parameter record from hfwModeSetup (bitsToSym,
%                    dataLength, scrambler, demapper are used)
%
%   demod, a 1-by-1 struct:
%     DemodOutDemapIn  descrambled symbol numbers, one per symbol, in units
%                      of 2*pi/2^bitsToSym (hfwSender's MapOutScrambIn
%                      counts 8-PSK points: its number m is k = m/2 here)
%     DemapOut         bits, bitsToSym per symbol, in the transmitter's
%                      interleaved order (compare with InterOutMapIn)
%
%   Errors: wrong argument count ("2 inputs required for entry-point
%   'hfwBitRecover'."); arguments of the wrong form ("hfw:import:...");
%   a symbol count that is not a multiple of dataLength
%   ("Coder:MATLAB:NonIntegerInput").
%
%   Example (r from hfw_link(..., 'receiver', 'hard')):
%     b = hfwBitRecover(r.extract.out, r.milstd);
%     mean(b.DemapOut ~= r.tx.InterOutMapIn(1:numel(b.DemapOut)))
%
%   See also hfwDataExtract, hfwUnshuffle.
function varargout = hfwBitRecover(varargin) %#ok<STOUT>
error('hfw:mex:missing', 'hfwBitRecover: the compiled block hfwBitRecover.mex is missing; rebuild or reinstall hfw');
end
