% HFWPULSESHAPER  Transmit filter: symbols to oversampled root-raised-cosine pulses.
%
%   shaper = hfwPulseShaper(ShappingIn, varShapping)
%
%   Inserts L-1 zeros after every symbol (L = oversamplingFactor) and
%   convolves with the root-raised-cosine taps of 2*L*D + 1 samples
%   (D = pulseDelay), scaled to unit energy. The peak of symbol i's pulse is
%   at sample (i-1)*L + 1 + L*D: the filter delays by D symbols.
%
%   Arguments:
%     ShappingIn   complex column of F symbols (a real column is taken as
%                  complex with zero imaginary parts)
%     varShapping  1-by-1 struct with exactly these fields (real scalars):
%                    rolloffFactor       roll-off, excess bandwidth as a
%                                        fraction of the symbol rate, (0, 1]
%                    pulseDelay          D, pulse half-length in symbols
%                    oversamplingFactor  L, samples per symbol (whole)
%                  2*L*D must be whole.
%
%   shaper, a 1-by-1 struct:
%     filter   the taps, 1-by-(2*L*D + 1), sum of squares 1
%     out      complex column of F*L + 2*L*D samples
%
%   Errors: wrong argument count ("2 inputs required for entry-point
%   'hfwPulseShaper'."); arguments of the wrong form ("hfw:import:...");
%   2*L*D not whole or L not whole (run-time check errors, "hfw:runtime:..."
%   identifiers); a signal no longer than the filter
%   ("Coder:toolbox:conv_dynamicVectorOrientation").
%
%   Example:
%     vs = struct('rolloffFactor', 0.35, 'pulseDelay', 6, 'oversamplingFactor', 5);
%     s = hfwPulseShaper(complex(sign(randn(100, 1))), vs);
%     size(s.filter), size(s.out)     % 1x61, 560x1
%
%   See also hfwMatchShaper, hfwFadingSim, hfw_link.
function varargout = hfwPulseShaper(varargin) %#ok<STOUT>
error('hfw:mex:missing', 'hfwPulseShaper: the compiled block hfwPulseShaper.mex is missing; rebuild or reinstall hfw');
end
