% HFWWAVEFORMSETUP  Build the parameter record of any waveform of the family.
%
%   milstd = hfwWaveformSetup(varmilstd, waveform)
%
%   The same configuration, checks and messages as hfwModeSetup, then the
%   waveform number chooses the modulation; the frame (data blocks of 2176
%   symbols, probes of 272), the rate-3/4 code and the 19200 symbols/s are
%   shared by all of them:
%     waveform  modulation   bitsToSym  data rate (probes counted)
%        5      BPSK             1      12.8 kbit/s
%        6      QPSK             2      25.6 kbit/s  (exactly hfwModeSetup's record)
%        7      8-PSK            3      38.4 kbit/s
%        8      16-QAM           4      51.2 kbit/s
%        9      32-QAM           5      64.0 kbit/s
%       10      64-QAM           6      76.8 kbit/s
%   The record has hfwModeSetup's 22 fields: the modulation's bitsToSym,
%   mapper, demapper and constellation (the 8-PSK points for 5 to 7; the QAM
%   tables, peak amplitude 1, for 8 to 10), the waveform's interleaver rows
%   (interLength = 2176 * bitsToSym * dataFramesPerInter), the scrambler read
%   max(3, bitsToSym) register stages per symbol (a turn of s*45 degrees on
%   the phase points, an exclusive or on the QAM numbers), and a preamble whose
%   WID announces the waveform number. Every block that takes milstd takes
%   these records.
%
%   Errors: the argument checks and "ERRO!" messages of hfwModeSetup, then a
%   waveform that is not a whole number from 5 to 10 ("hfw:waveform:badInput",
%   naming the argument 'waveform').
%
%   Example:
%     v = struct('modointer', 'long', 'M', 1, 'N_tlc', 0, 'N_fixa', 9, ...
%                'codLength', 7, 'nFrames', 1, 'seed', 1);
%     milstd = hfwWaveformSetup(v, 10);   % 64-QAM
%     milstd.interLength                  % 835584 coded bits per interleaver block
%
%   See also hfwModeSetup, hfw_config (field waveform), hfw_link.
function varargout = hfwWaveformSetup(varargin) %#ok<STOUT>
error('hfw:mex:missing', 'hfwWaveformSetup: the compiled block hfwWaveformSetup.mex is missing; rebuild or reinstall hfw');
end
