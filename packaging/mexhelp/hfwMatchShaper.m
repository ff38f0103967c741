% HFWMATCHSHAPER  Matched filter: the receive root-raised-cosine filter.
%
%   matched = hfwMatchShaper(MatchedFilterIn, varShapping)
%
%   Convolves the received samples with the same unit-energy
%   root-raised-cosine taps as hfwPulseShaper (2*L*D + 1 taps). No
%   resampling: the output keeps L samples per symbol. Through both filters
%   a symbol's raised-cosine peak lies 2*L*D samples after the sample where
%   it was put, plus any channel delay: without channel delay the first
%   preamble symbol is at sample 2*L*D + 1.
%
%   Arguments:
%     MatchedFilterIn  complex column of B received samples
%     varShapping      struct {rolloffFactor, pulseDelay, oversamplingFactor}
%                      (see hfwPulseShaper)
%
%   matched, a 1-by-1 struct:
%     filter       the taps, 1-by-(2*L*D + 1)
%     filterDelay  the filter's delay in symbols (= pulseDelay; L*D samples)
%     out          complex column of B + 2*L*D samples
%
%   Errors: wrong argument count ("2 inputs required for entry-point
%   'hfwMatchShaper'."); arguments of the wrong form ("hfw:import:...");
%   2*L*D not whole ("hfw:runtime:..."); an input no longer than the filter
%   ("Coder:toolbox:conv_dynamicVectorOrientation").
%
%   Example:
%     vs = struct('rolloffFactor', 0.35, 'pulseDelay', 6, 'oversamplingFactor', 5);
%     tx = hfwPulseShaper(exp(1i*pi/4) * ones(100, 1), vs);
%     rx = hfwMatchShaper(tx.out, vs);
%     abs(rx.out(61))             % about 1: symbol 1's peak after both filters
%
%   Octave turns a complex result whose imaginary parts are all zero into a
%   real array; every block takes such a real column as the complex signal
%   with zero imaginary parts, so it can be handed on as it is.
%
%   See also hfwPulseShaper, hfwFrameLock, hfw_link.
function varargout = hfwMatchShaper(varargin) %#ok<STOUT>
error('hfw:mex:missing', 'hfwMatchShaper: the compiled block hfwMatchShaper.mex is missing; rebuild or reinstall hfw');
end
