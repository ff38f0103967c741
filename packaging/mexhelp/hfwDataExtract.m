% HFWDATAEXTRACT  Demultiplexer: drop the preamble and the probes, keep the data.
%
%   extract = hfwDataExtract(DemultiplexIn, milstd)
%
%   Cuts the received symbols by position: preambleLength preamble symbols,
%   one probe of probeLength, then blocks of dataLength data symbols each
%   followed by a probe. Keeps the data symbols of every complete block; an
%   incomplete block at the end is dropped, even when only its probe is
%   cut short. Symbol values are copied unchanged.
%
%   Arguments:
%     DemultiplexIn  complex column of received symbols beginning with the
%                    first preamble symbol (hfwTimingPick out)
%     milstd         parameter record from hfwModeSetup (preambleLength,
%                    probeLength and dataLength are used; all fields checked)
%
%   extract, a 1-by-1 struct:
%     out   complex column of dataLength*K data symbols, K the number of
%           complete blocks, in the order sent
%
%   Errors: wrong argument count ("2 inputs required for entry-point
%   'hfwDataExtract'."); arguments of the wrong form ("hfw:import:...");
%   no complete block after the preamble
%   ("Coder:toolbox:reshape_emptyReshapeLimit").
%
%   Example (r from hfw_link(..., 'receiver', 'hard')):
%     d = hfwDataExtract(r.timing.out, r.milstd);
%     numel(d.out) / r.milstd.dataLength     % data blocks received
%
%   See also hfwTimingPick, hfwBitRecover.
function varargout = hfwDataExtract(varargin) %#ok<STOUT>
error('hfw:mex:missing', 'hfwDataExtract: the compiled block hfwDataExtract.mex is missing; rebuild or reinstall hfw');
end
