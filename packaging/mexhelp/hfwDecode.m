% HFWDECODE  Soft tail-biting Viterbi decoder: coded-bit LLRs back into data bits.
%
%   dec = hfwDecode(llr, milstd)
%
%   Undoes the transmitter's coding block by block: every interLength values
%   of llr are one code block. Punctured positions enter as erasures (0),
%   repeated copies are added, and the tail-biting convolutional code of
%   milstd (generators genPolinomials, constraint length K = codLength, 7
%   or 9; the first K - 1 data bits of a block fill the register and are
%   encoded last) is decoded by a soft Viterbi decoder with wrap
%   extension. Every block gives inputBitsPerInter data bits.
%
%   Arguments:
%     llr      real column, one value per coded bit in encoder order (what
%              hfwUnshuffle returns), ln(P(b = 0) / P(b = 1)): positive
%              favours 0, 0 is an erasure. Hard bits b enter as 1 - 2*b.
%              A whole number of blocks of interLength finite values.
%     milstd   parameter record from hfwModeSetup (codeRate, codLength,
%              genPolinomials, puncturingMask, repFactor, inputBitsPerInter,
%              interLength are used)
%
%   dec, a 1-by-1 struct:
%     bits     real column, the decoded data bits (compare with hfwSender's
%              BitInCodIn)
%     coded    real column, the decoded bits encoded again (compare with
%              CodOutInterIn)
%     flips    real column, per block: coded bits whose LLR sign disagrees
%              with coded (the errors the decoder corrected, if it is right)
%     metric   real column, per block: the sum of |llr| over those bits
%     llrOut   real column, in the order and number of llr: extrinsic
%              ratios of the coded bits, ln(P(b = 0) / P(b = 1)) a posteriori
%              (max-log forward-backward over the tail-biting trellis) minus
%              the bit's own llr; a repeated bit's other copies count in it.
%              An iterative receiver hands these back to the equaliser (see
%              hfwEqualize's priorMean and priorVar, and hfw_link's 'turbo').
%
%   Decisions are the same on every processor (the SIMD kernels and the
%   portable one run the same arithmetic); LLRs are scaled per block, so
%   multiplying llr by a positive constant changes nothing in bits, coded
%   and flips (llrOut scales with it).
%
%   Errors ("hfw:decode:badCode", "hfw:decode:badLlr", "hfw:import:..."):
%   name the argument and field, what was expected and what was given: an
%   uncoded milstd, generators or a mask this code cannot have, an
%   interLength that does not match the code, a value count that is not a
%   whole number of blocks, a NaN or infinite LLR.
%
%   Example:
%     m = hfwModeSetup(struct('modointer', 'short', 'M', 1, 'N_tlc', 0, ...
%                             'N_fixa', 9, 'codLength', 7, 'nFrames', 1, 'seed', 0));
%     tx = hfwSender(m, 1, 1);
%     y = 1 - 2 * tx.CodOutInterIn + 0.8 * randn(size(tx.CodOutInterIn));
%     dec = hfwDecode(2 * y / 0.64, m);
%     sum(dec.bits ~= tx.BitInCodIn)       % decoded-bit errors
%
%   See also hfwUnshuffle, hfwSender, hfwModeSetup.
function varargout = hfwDecode(varargin) %#ok<STOUT>
error('hfw:mex:missing', 'hfwDecode: the compiled block hfwDecode.mex is missing; rebuild or reinstall hfw');
end
