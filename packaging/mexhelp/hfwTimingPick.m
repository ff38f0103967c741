% HFWTIMINGPICK  Symbol timing: one sample per symbol from the frame start.
%
%   timing = hfwTimingPick(SyncSymbolIn, FrameStartSample, varShapping)
%
%   Returns the samples at FrameStartSample, FrameStartSample + L, ...
%   (L = oversamplingFactor). The number of symbols K is what the signal
%   holds once the transients of both filters (2*L*D samples at each end,
%   D = pulseDelay) are removed: K = floor((n - 4*L*D - 1)/L) + 1 for an
%   input of n samples. Positions past the end of the signal read 0. No
%   interpolation and no timing search.
%
%   Arguments:
%     SyncSymbolIn      complex column, the matched-filter output
%     FrameStartSample  real scalar, one-based index of the first preamble
%                       symbol (the result of hfwFrameLock), whole, >= 1
%     varShapping       struct {rolloffFactor, pulseDelay, oversamplingFactor};
%                       pulseDelay and oversamplingFactor are used
%
%   timing, a 1-by-1 struct:
%     out   complex column of K symbols, beginning with the first preamble symbol
%
%   Errors: wrong argument count ("3 inputs required for entry-point
%   'hfwTimingPick'."); arguments of the wrong form ("hfw:import:...");
%   a start below 1 or not whole, or a signal too short to keep one symbol
%   (run-time checks, "hfw:runtime:..." identifiers).
%
%   Example (r from hfw_link):
%     t = hfwTimingPick(r.matched.out, r.frameStart.found, r.varShapping);
%     numel(t.out)                % the number of symbols sent (no channel delay)
%
%   See also hfwFrameLock, hfwDataExtract.
function varargout = hfwTimingPick(varargin) %#ok<STOUT>
error('hfw:mex:missing', 'hfwTimingPick: the compiled block hfwTimingPick.mex is missing; rebuild or reinstall hfw');
end
