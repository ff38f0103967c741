% HFWMODESETUP  Check a waveform configuration and build its parameter record.
%
%   milstd = hfwModeSetup(varmilstd)
%
%   First block of the chain. The waveform is fixed: QPSK (on points 0, 2,
%   4, 6 of an 8-PSK constellation), code rate 3/4, 19200 symbols/s, data
%   blocks of 2176 symbols each followed by a probe of 272 symbols. The
%   configuration chooses the interleaver, the constraint length of the
%   code and the shape of the preamble. Pure function: no random numbers.
%
%   varmilstd, a 1-by-1 struct with exactly these seven fields:
%     modointer  char row: 'ultrashort', 'short', 'medium' or 'long'
%                (interleaver of 1, 4, 16 or 64 data blocks)
%     M          superframe repetitions in the preamble, whole, 1..32
%     N_tlc      TLC blocks at the head of the preamble, whole, 0..255
%     N_fixa     fixed-section length of each superframe, 1 or 9 (1 needs M = 1)
%     codLength  constraint length of the convolutional code, 7 or 9
%     nFrames    not used (any real scalar)
%     seed       not used (any real scalar)
%
%   milstd, a 1-by-1 struct of 22 fields (doubles; lengths in symbols or
%   bits), handed unchanged to hfwSender, hfwFrameLock, hfwDataExtract,
%   hfwBitRecover and hfwUnshuffle:
%     symbolRate 19200; bitsToSym 2; mapper (4x1: 8-PSK number per bit
%     pair: 0 2 6 4); demapper (4x1: bit pair per quarter turn: 0 1 3 2);
%     constellation (8x1 complex, point k at angle 2*pi*k/8);
%     dataFramesPerInter, interLength (coded bits per interleaver block),
%     inputBitsPerInter (data bits per interleaver block), interIncrement;
%     codeRate 0.75; codLength; genPolinomials (octal: 133 171 or 561 753);
%     puncturingMask (6x1); repFactor 1; dataLength 2176; probeLength 272;
%     scrambler (2176x1, values 0..7, one per data-block position);
%     preambleFrame (complex column), preambleLength
%     (256*N_tlc + M*(256*N_fixa + 2304)); probeFrame, probeShiftFrame
%     (272x1 complex); interTable (interLength x 1 permutation).
%
%   Errors: a wrong argument count ("1 input required for entry-point
%   'hfwModeSetup'."); a record of the wrong form ("hfw:import:..."
%   identifiers naming varmilstd and the field); a value out of range (a
%   message beginning "ERRO!" that names the field, no identifier; checked
%   in the order of the fields above).
%
%   Example:
%     v = struct('modointer', 'short', 'M', 1, 'N_tlc', 0, 'N_fixa', 9, ...
%                'codLength', 7, 'nFrames', 1, 'seed', 1);
%     milstd = hfwModeSetup(v);
%     milstd.interLength          % 17408 coded bits per interleaver block
%
%   See also hfwSender, hfw_link, hfw_config.
function varargout = hfwModeSetup(varargin) %#ok<STOUT>
error('hfw:mex:missing', 'hfwModeSetup: the compiled block hfwModeSetup.mex is missing; rebuild or reinstall hfw');
end
