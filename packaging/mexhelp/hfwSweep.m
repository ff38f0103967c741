% HFWSWEEP  Error rates at many points, natively: plan in, points as columns out.
%
%   res = hfwSweep(plan)
%
%   Runs links at every (channel, point) of the plan until each point's stop
%   rule is met, with the seeds, stop rule and intervals of hfwsim sweep:
%   the same plan gives the same columns here and there, on any number of
%   threads. hfw_ber_sweep is the friendly layer over it.
%
%   plan, a 1-by-1 struct; every field is optional:
%     channels        cell of channel names ({'awgn'})
%     EsNodB | SNRdB | EbNodB   the points on one axis (EsNodB 0:2:10)
%     links           the most links a point runs (10)
%     targetErrors    decoded bit errors that end a point (0)
%     minSeconds      simulated signal a point needs at least (0)
%     minLinks        links every point runs at least (0: 1 with a stop
%                     rule, else links)
%     fadingMinLinks  the least links of a point on a fading channel (0: minLinks)
%     seed            base seed (1); each link's seeds derive from (seed,
%                     channel, point, link number)
%     threads         worker threads (1)
%     csv, json       files to write (CSV rows as points finish); '' for none
%     progress        1: print a line per point as it finishes (0)
%     any field of the link configuration but channel, EsNodB, seed and
%     channelSeed, which the sweep sets per link
%
%   res, a 1-by-1 struct of columns, one row a point (channel-major): the
%   columns of hfwsim's CSV (channel, EsNodB, links, bits, errors, ber,
%   berLow, berHigh, theory, frameMisses, SNRdB, EbNodB, signalSeconds,
%   decodedBits, decodedErrors, decodedEvents, decodedBer, decodedBerLow,
%   decodedBerHigh, blocks, blockErrors, bler, blerLow, blerHigh; see
%   hfw_ber_sweep), seconds (time spent on each point's links), and
%   warnings (a cell of texts: stop rules that cannot be met).
%
%   Errors: a plan that is no 1-by-1 struct ("hfw:import:..."); a bad option
%   ("hfw:sweep:badOption") or link field ("hfw:link:badConfig"), before any
%   link runs; an output file that cannot be written ("hfw:sweep:cannotWrite"),
%   before any link runs.
%
%   Example:
%     res = hfwSweep(struct('channels', {{'awgn'}}, 'SNRdB', [4 6], 'links', 5));
%     [res.SNRdB, res.decodedBer]
%
%   See also hfw_ber_sweep, hfwLink.
