% HFWSENDER  Transmitter: random data bits to the transmit symbol stream.
%
%   tx = hfwSender(milstd, nframe, seed)
%
%   Draws nframe*milstd.inputBitsPerInter random data bits, encodes them
%   with the punctured tail-biting convolutional code (one interleaver block
%   at a time), interleaves, groups bit pairs into symbols, maps them,
%   scrambles every data block, looks up the constellation points and
%   multiplexes them with the preamble and the probes. Every stage's output
%   is returned. The bits come from the host's Mersenne-Twister generator
%   seeded with SEED; the caller's generator settings are restored, so the
%   call leaves the caller's random stream as it was and equal arguments
%   give equal results.
%
%   Arguments:
%     milstd   parameter record from hfwModeSetup (all 22 fields checked)
%     nframe   interleaver blocks to send, real scalar (whole, >= 1)
%     seed     generator seed, real scalar (whole, >= 0)
%
%   tx, a 1-by-1 struct of nine columns (N_b data bits, N_c coded bits,
%   N_s = N_c/2 data symbols, N_B = N_s/2176 data blocks):
%     BitInCodIn            data bits, 0/1 (N_b)
%     CodOutInterIn         coded bits in encoder order (N_c)
%     InterOutMapIn         coded bits in interleaved order (N_c)
%     MapOutScrambIn        mapped 8-PSK numbers before scrambling (N_s)
%     ScrambOutMultiplexIn  scrambled numbers, 0..7 (N_s)
%     ComplexPSKSymbols     constellation point of each scrambled number (N_s)
%     ModConstellation      copy of milstd.constellation
%     ProbeInfo             1 for every preamble or probe symbol of
%                           MultiplexOut, 0 for data
%     MultiplexOut          transmit symbols: preamble, probe, then each
%                           data block followed by a probe (the probe after
%                           blocks 63, 127, ... is probeShiftFrame);
%                           preambleLength + 272 + N_B*(2176 + 272) symbols
%
%   Errors: wrong argument count ("3 inputs required for entry-point
%   'hfwSender'."); arguments of the wrong form ("hfw:import:..." naming the
%   argument and field); nframe = 0 ("Coder:toolbox:reshape_emptyReshapeLimit");
%   a fractional nframe ("Coder:MATLAB:NonIntegerInput").
%
%   Example:
%     milstd = hfwModeSetup(struct('modointer', 'short', 'M', 1, 'N_tlc', 0, ...
%       'N_fixa', 9, 'codLength', 7, 'nFrames', 1, 'seed', 1));
%     tx = hfwSender(milstd, 1, 42);
%     numel(tx.MultiplexOut)      % 14672 symbols
%
%   See also hfwModeSetup, hfwPulseShaper, hfw_link.
function varargout = hfwSender(varargin) %#ok<STOUT>
error('hfw:mex:missing', 'hfwSender: the compiled block hfwSender.mex is missing; rebuild or reinstall hfw');
end
