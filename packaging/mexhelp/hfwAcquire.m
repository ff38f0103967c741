% HFWACQUIRE  Find the preamble anywhere in a signal, over carrier offsets.
%
%   acq = hfwAcquire(rx, varShapping, varAcquire)
%
%   Searches every sample of the matched filter's output for the fixed
%   subsection of the preamble (varAcquire.N_fixa Walsh symbols of 256
%   symbols) over carrier offsets of -searchHz .. searchHz, refines the offset
%   from the phases of the correlation's segments (then once more over the
%   count and WID subsections as read), reads the count and the WID, and
%   judges the lock by what follows: the count's and the WID's check bits,
%   and the fit of the first probe after the preamble. A peak whose metric is
%   below 0.5 is no detection; see docs/synchronisation.md for the rate of
%   false alarms this gives on noise alone and for the detection probability
%   against SNR.
%
%   Arguments:
%     rx           complex column, the matched filter's output (hfwMatchShaper)
%     varShapping  struct {rolloffFactor, pulseDelay, oversamplingFactor};
%                  oversamplingFactor L (samples per symbol) is used
%     varAcquire   struct with the fields
%                    symbolRate  symbols per second (the Hz of searchHz and
%                                of the result), e.g. 19200
%                    searchHz    offsets searched, above 0 and at most
%                                symbolRate/48 (75 is the usual tolerance)
%                    N_fixa      fixed-subsection length sought, 9 or 1
%                                (1: four segments only, a weak detector)
%
%   acq, a 1-by-1 struct:
%     found            1 when detected and confirmed (the check bits hold and
%                      the first probe after the preamble, inside rx, fits),
%                      else 0
%     start            one-based sample of the first symbol of the fixed
%                      subsection found, on the strongest path
%     frequencyOffset  carrier offset, Hz
%     phase            where the correlation's peak lies from start, samples
%                      (-0.5 .. 0.5)
%     snrdB            Es/N0 of the strongest path on the preamble, dB
%     metric           detection metric at start, 0 .. 1 (noise alone near
%                      0.17); with no detection the largest met
%     count            superframes still to come after the one found
%     countParity      1 when the count's check bits hold
%     waveform         waveform number the WID announces
%     modointer        interleaver mode announced ('ultrashort' .. 'long')
%     codLength        constraint length announced, 7 or 9
%     widParity        1 when the WID's fixed and check bits hold
%     widBits          the ten WID bits as read (column)
%     probeFit         share of the first probe's power the fit explains
%                      (-1 when the probe lies beyond the signal)
%
%   Errors: wrong argument count; arguments of the wrong form
%   ("hfw:import:..."); a bad value ("hfw:receiver:badInput", naming the
%   argument and field).
%
%   Example (r from hfw_link with cfg.receiver = 'coherent'):
%     va = struct('symbolRate', 19200, 'searchHz', 75, 'N_fixa', 9);
%     acq = hfwAcquire(r.matched.out, r.varShapping, va);
