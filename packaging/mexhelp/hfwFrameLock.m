% HFWFRAMELOCK  Frame synchronisation: find the sample of the first preamble symbol.
%
%   start = hfwFrameLock(SincroFrameIn, milstd, varShapping)
%
%   Tries every start sample e = 1 .. 512*L (L = oversamplingFactor): takes
%   the 512 samples e, e+L, ..., e+511*L of the matched-filter output and
%   computes their correlation coefficient with the first 512 preamble
%   symbols (means removed, divided by both norms). Returns the e with the
%   largest modulus (the earliest on ties). The coefficient ignores level,
%   constant offset and carrier phase.
%
%   Arguments:
%     SincroFrameIn  complex column, the matched-filter output (hfwMatchShaper
%                    out), at least 1023*L samples
%     milstd         parameter record from hfwModeSetup (only preambleFrame
%                    is used; all 22 fields are checked)
%     varShapping    struct {rolloffFactor, pulseDelay, oversamplingFactor};
%                    only oversamplingFactor is used
%
%   start: a real column of one element, the one-based sample index; empty
%   when no coefficient is defined (for example an all-zero input). Not a
%   struct: pass it straight to hfwTimingPick.
%
%   Errors: wrong argument count ("3 inputs required for entry-point
%   'hfwFrameLock'."); arguments of the wrong form ("hfw:import:...");
%   a signal shorter than 1023*L samples (run-time index check,
%   "hfw:runtime:..." identifier).
%
%   Example (r from hfw_link):
%     start = hfwFrameLock(r.matched.out, r.milstd, r.varShapping)
%     % 61 for L = 5, D = 6: 2*L*D + 1, the delay of both filters
%
%   See also hfwMatchShaper, hfwTimingPick, hfw_plot_framesearch.
function varargout = hfwFrameLock(varargin) %#ok<STOUT>
error('hfw:mex:missing', 'hfwFrameLock: the compiled block hfwFrameLock.mex is missing; rebuild or reinstall hfw');
end
