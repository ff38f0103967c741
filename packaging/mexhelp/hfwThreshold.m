% HFWTHRESHOLD  Where each decoded BER curve of a sweep falls through a target.
%
%   t = hfwThreshold(curves, options)
%
%   The threshold reader of hfwsim threshold and hfw_threshold (the friendly
%   layer over it, which reads files and prints): per channel, the point on
%   the axis at which the decoded BER crosses the target, with its range from
%   the points' 95% bounds (the rule is in hfw_threshold's help).
%
%   Arguments:
%     curves   1-by-1 struct, either a sweep's points as columns (hfwSweep's
%              or hfw_ber_sweep's result: channel, the axis column,
%              decodedBer, decodedBerLow, decodedBerHigh; its other columns
%              are ignored), or 'csv', a cell of the texts of sweep CSV files
%              (hfwsim sweep --csv, hfw_ber_sweep's 'csv'; a later file's row
%              replaces an earlier one at the same channel and point), with
%              'file', their names for messages. The block opens no file.
%     options  1-by-1 struct with any of 'target' (default 1e-5, a rate
%              between 0 and 1) and 'axis' ('SNRdB' (default), 'EsNodB' or
%              'EbNodB'); struct() for the defaults.
%
%   t, a 1-by-n struct, one element per channel in the order they first
%   appear: channel, value (the crossing; NaN unless the points bracket it),
%   low and high (the range's ends; -Inf or Inf where the bounds cross
%   outside the points), where ('between', 'below the first point', 'not
%   reached', 'no points'), atMost (1 when the crossing is an upper end, else
%   0), text (as hfwsim threshold prints it).
%
%   Errors: wrong argument count ("2 inputs required for entry-point
%   'hfwThreshold'."); an argument that is no 1-by-1 struct
%   ("hfw:import:..."); curves without a needed column, columns of other
%   lengths, an unknown field or a CSV text that does not parse
%   ("hfw:threshold:badArgument", naming the field, the file and line); a bad
%   option ("hfw:threshold:badOption").
%
%   Example:
%     res = struct('channel', {{'awgn'; 'awgn'}}, 'SNRdB', [2; 4], ...
%                  'decodedBer', [1e-3; 1e-7], 'decodedBerLow', [5e-4; 0], ...
%                  'decodedBerHigh', [2e-3; 1e-6]);
%     t = hfwThreshold(res, struct());
%     t.text
%
%   See also hfw_threshold, hfw_ber_sweep, hfwSweep.
