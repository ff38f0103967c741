% The whole chain, configuration to coded bits, as a user runs it.

%!function [milstd, tx, vs] = transmit(mode, codLength, L, D)
%!  vm = struct('modointer', mode, 'M', 1, 'N_tlc', 0, 'N_fixa', 9, ...
%!              'codLength', codLength, 'nFrames', 1, 'seed', 11);
%!  milstd = hfwModeSetup(vm);
%!  vs = struct('rolloffFactor', 0.35, 'pulseDelay', D, 'oversamplingFactor', L);
%!  tx = hfwSender(milstd, 1, 11);
%!endfunction

%!function [rx, start] = receive(signal, milstd, vs)
%!  mf = hfwMatchShaper(signal, vs);
%!  start = hfwFrameLock(mf.out, milstd, vs);
%!  tp = hfwTimingPick(mf.out, start, vs);
%!  dx = hfwDataExtract(tp.out, milstd);
%!  dm = hfwBitRecover(dx.out, milstd);
%!  un = hfwUnshuffle(dm.DemapOut, milstd);
%!  rx = struct('symbols', dx.out, 'demod', dm, 'coded', un.out);
%!endfunction

%!test  # noiseless, no fading: every interleaver mode and both constraint lengths come back exactly
%! L = 2; D = 3;
%! for mode = {'ultrashort', 'short', 'medium', 'long'}
%!   for K = [7 9]
%!     [milstd, tx, vs] = transmit(mode{1}, K, L, D);
%!     sh = hfwPulseShaper(tx.MultiplexOut, vs);
%!     [rx, start] = receive(sh.out, milstd, vs);
%!     assert(start, 2 * L * D + 1);
%!     % the phase path decides among the four used points: number k is 8-PSK point 2k
%!     assert(2 * rx.demod.DemodOutDemapIn, tx.MapOutScrambIn);
%!     assert(rx.demod.DemapOut, tx.InterOutMapIn);
%!     assert(rx.coded, tx.CodOutInterIn);
%!   end
%! end

%!test  # white Gaussian noise only: coded-bit error rate agrees with Q(sqrt(Es/N0))
%! [milstd, tx, vs] = transmit('short', 7, 4, 6);
%! sh = hfwPulseShaper(tx.MultiplexOut, vs);
%! EsNodB = 4; P = 10 ^ (EsNodB / 10); sigma = sqrt((1 / P) / 2);
%! saved = rng(); rng(2024, 'twister');
%! n = numel(sh.out);
%! noise = sigma * complex(randn(n, 1), randn(n, 1));
%! rng(saved);
%! rx = receive(sh.out + noise, milstd, vs);
%! nbits = numel(tx.CodOutInterIn);
%! errs = sum(rx.coded != tx.CodOutInterIn);
%! p = 0.5 * erfc(sqrt(P) / sqrt(2));        % Q(sqrt(Es/N0))
%! sd = sqrt(nbits * p * (1 - p));           % binomial standard deviation of the count
%! % 4.5 standard deviations of the count, plus 5% for the filters' truncation.
%! assert(abs(errs - nbits * p) < 4.5 * sd + 0.05 * nbits * p, ...
%!        sprintf('%d errors in %d bits, expected %.0f', errs, nbits, nbits * p));

%!test  # through the fading channel: the chain runs to the end for every condition
%! [milstd, tx, vs] = transmit('ultrashort', 7, 5, 6);
%! sh = hfwPulseShaper(tx.MultiplexOut, vs);
%! for model = {'bom', 'moderado', 'ruim', 'muito_ruim'}
%!   ch = hfwFadingSim(sh.out, struct('model', model{1}, 'EsNodB', 30, 'seed', 3), vs);
%!   [rx, start] = receive(ch.AwgnOut, milstd, vs);
%!   assert(isscalar(start) && start >= 1 && start <= 512 * vs.oversamplingFactor);
%!   assert(all(rx.coded == 0 | rx.coded == 1));
%!   assert(numel(rx.coded) > 0 && mod(numel(rx.coded), milstd.interLength) == 0);
%! end
