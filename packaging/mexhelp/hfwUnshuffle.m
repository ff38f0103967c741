% HFWUNSHUFFLE  Deinterleaver: coded bits back into encoder order.
%
%   unshuffle = hfwUnshuffle(DeinterleaverIn, milstd)
%
%   Cuts the bits into interleaver blocks of interLength bits and, in each
%   block, writes received bit j to position interTable(j): the exact
%   inverse of the transmitter's interleaving. Values are moved, never
%   examined. The result compares with hfwSender's CodOutInterIn, and goes
%   to hfwDecode (LLRs as they are, hard bits b as 1 - 2b).
%
%   Arguments:
%     DeinterleaverIn  real column of bits (hfwBitRecover DemapOut), a whole
%                      number of interleaver blocks
%     milstd           parameter record from hfwModeSetup (codeRate,
%                      interLength, interTable are used)
%
%   unshuffle, a 1-by-1 struct:
%     out   real column, the bits in encoder order
%
%   Errors: wrong argument count ("2 inputs required for entry-point
%   'hfwUnshuffle'."); arguments of the wrong form ("hfw:import:...");
%   a bit count that is not a multiple of interLength
%   ("Coder:MATLAB:NonIntegerInput"); an empty input
%   ("Coder:toolbox:reshape_emptyReshapeLimit").
%
%   Example (r from hfw_link(..., 'receiver', 'hard')):
%     u = hfwUnshuffle(r.demod.DemapOut, r.milstd);
%     sum(u.out ~= r.tx.CodOutInterIn)      % coded-bit errors
%
%   See also hfwBitRecover, hfwSender, hfw_link.
function varargout = hfwUnshuffle(varargin) %#ok<STOUT>
error('hfw:mex:missing', 'hfwUnshuffle: the compiled block hfwUnshuffle.mex is missing; rebuild or reinstall hfw');
end
