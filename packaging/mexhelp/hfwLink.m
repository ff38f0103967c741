% HFWLINK  One whole link, natively: configuration in, result record out.
%
%   r = hfwLink(config, keepRecords)
%
%   Runs the chain of blocks once (transmit, channel, receive, decode, score)
%   with the chain's own random generator seeded from config.seed and
%   config.channelSeed, so that the same configuration gives the same
%   numbers here, in hfwsim and in every other host; the caller's random
%   generator is not touched. hfw_link is the friendly layer over it.
%
%   Arguments:
%     config       1-by-1 struct with any of the link configuration's fields
%                  (see hfw_config; the rest take their defaults): numbers
%                  as real scalars, names as character rows; channelSeed []
%                  for seed + 1. struct() is the default link.
%     keepRecords  0: the result only; 1: also every block's record
%                  (hundreds of thousands of numbers) in r.records
%
%   r, a 1-by-1 struct:
%     config        the completed configuration
%     frameStart    found ([] when none), expected, ok, window, paths, path,
%                   offset, miss (where the frame search's start fell; see
%                   hfw_link)
%     equalizer     receivers 'coherent' and 'genie': locked, merdB, seconds
%     stages        1-by-4 struct array: name, received, transmitted,
%                   nReceived, nTransmitted, compared, errors, rate
%                   ('symbols', 'bits', 'coded bits', 'data bits')
%     ber           coded-bit error rate
%     decoded       ber, events, blocks, blockErrors of the decoded data
%     merdB, samples, symbols
%     signalSeconds the transmitted signal's duration in the channel's time base
%     time          seconds per block, receiver, hfwDecode and total
%     records       (keepRecords 1) varmilstd, varShapping, varWatterson,
%                   varHF, milstd, tx, shaper, channel, hf, matched,
%                   frameLock, timing, extract, demod, unshuffle,
%                   varReceiver, equalizer, soft, llr, decoded
%
%   Errors: wrong argument count ("2 inputs required for entry-point
%   'hfwLink'."); a config that is no 1-by-1 struct ("hfw:import:...");
%   a bad field ("hfw:link:badConfig", naming the field, what it must be and
%   what was given; nothing runs); keepRecords not 0 or 1
%   ("hfw:link:badKeepRecords").
%
%   Example:
%     r = hfwLink(struct('channel', 'poor', 'EsNodB', 14, 'receiver', 'coherent'), 0);
%     r.decoded.ber
%
%   See also hfw_link, hfwSweep, hfw_config.
