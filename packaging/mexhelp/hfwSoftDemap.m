% HFWSOFTDEMAP  Soft demapper: log-likelihood ratios of the coded bits.
%
%   d = hfwSoftDemap(symbols, noiseVar, milstd)
%
%   For every bit, llr = ln(P(b = 0) / P(b = 1)) given the symbol, with the
%   symbol taken as the transmitted (scrambled) point plus circular Gaussian
%   noise of variance noiseVar. Descrambled (symbol j of every data block is
%   turned back by 45 degrees times scrambler(j)) and exact: for this
%   waveform's Gray quarter-turn mapping each bit depends on one axis after a
%   turn by -45 degrees, llr = 2*(Re w + Im w)/noiseVar and
%   2*(Re w - Im w)/noiseVar; other phase mappings are summed over all points.
%   The signs are hfwBitRecover's hard decisions.
%
%   Arguments:
%     symbols   complex column of data symbols, a whole number of data blocks
%               (hfwEqualize's out, or hfwDataExtract's out)
%     noiseVar  real column: one variance per symbol (hfwEqualize's
%               noiseVar), or one value for all; positive, Inf erases
%     milstd    parameter record from hfwModeSetup (bitsToSym 1, 2 or 3)
%
%   d, a 1-by-1 struct:
%     llr   bitsToSym values per symbol, most significant bit first: the
%           order and number of hfwBitRecover's DemapOut, so hfwUnshuffle
%           puts them in encoder order unchanged
%
%   Errors: arguments of the wrong form ("hfw:import:..."); values out of
%   range, naming argument and field ("hfw:receiver:badInput").
%
%   Example (r from hfw_link):
%     d = hfwSoftDemap(r.equalizer.out, r.equalizer.noiseVar, r.milstd);
%     u = hfwUnshuffle(d.llr, r.milstd);   % LLRs in encoder order
%
%   See also hfwEqualize, hfwBitRecover, hfwUnshuffle.
function varargout = hfwSoftDemap(varargin) %#ok<STOUT>
error('hfw:mex:missing', 'hfwSoftDemap: the compiled block hfwSoftDemap.mex is missing; rebuild or reinstall hfw');
end
