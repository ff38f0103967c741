## The receiver through its MEX files: hfwEqualize and hfwSoftDemap on a link
## through the two-path Watterson channel at 2400 symbols/s, genie alongside, their records and
## their failures.

%!function [m, vs, tx, sh] = frame ()
%!  m = hfwModeSetup (struct ("modointer", "short", "M", 1, "N_tlc", 0, "N_fixa", 9, ...
%!                            "codLength", 7, "nFrames", 1, "seed", 0));
%!  vs = struct ("rolloffFactor", 0.35, "pulseDelay", 6, "oversamplingFactor", 5);
%!  tx = hfwSender (m, 1, 4);
%!  sh = hfwPulseShaper (tx.MultiplexOut, vs);
%!endfunction

%!function id = failure_id (f)
%!  id = "";
%!  try
%!    f ();
%!  catch err
%!    id = err.identifier;
%!  end_try_catch
%!endfunction

%!test  # 'bom' at 20 dB: coherent and genie well below 1% coded-bit errors
%! [m, vs, tx, sh] = frame ();
%! ch = hfwFadingSim (sh.out, struct ("model", "bom", "EsNodB", 20, "seed", 2), vs);
%! mf = hfwMatchShaper (ch.AwgnOut, vs);
%! start = hfwFrameLock (mf.out, m, vs);
%! eq = hfwEqualize (mf.out, start, m, vs, struct ());
%! assert (fieldnames (eq)', {"out", "noiseVar", "start", "locked", "tapDelays", "channel", "noiseEstimate", "mer", "frequencyTrack", "timingTrack", "clockOffset"});
%! assert (size (eq.out), size (tx.ComplexPSKSymbols));
%! assert (size (eq.noiseVar), size (eq.out));
%! assert (eq.locked, 1);
%! assert (size (eq.channel), [numel(eq.tapDelays), numel(eq.out) / m.dataLength + 1]);
%! d = hfwSoftDemap (eq.out, eq.noiseVar, m);
%! assert (fieldnames (d), {"llr"});
%! assert (mean ((d.llr < 0) != tx.InterOutMapIn) < 0.01);
%! % The signs are the demodulator's decisions; the deinterleaver moves LLRs as they are.
%! b = hfwBitRecover (eq.out, m);
%! assert ((d.llr < 0), (b.DemapOut == 1));
%! u = hfwUnshuffle (d.llr, m).out;
%! assert (mean ((u < 0) != tx.CodOutInterIn) < 0.01);
%! g = hfwEqualize (mf.out, start, m, vs, struct ("mode", "genie", "taps", ch.raios, ...
%!                  "delays", [0 ch.RER], "channelSymbolRate", 2400));
%! dg = hfwSoftDemap (g.out, g.noiseVar, m);
%! assert (mean ((dg.llr < 0) != tx.InterOutMapIn) < 0.01);
%! % Same arguments, same bits.
%! assert (isequal (hfwEqualize (mf.out, start, m, vs, struct ()), eq));

%!test  # noiseless: the transmitted points back, in the demultiplexer's order
%! [m, vs, tx, sh] = frame ();
%! mf = hfwMatchShaper (sh.out, vs);
%! eq = hfwEqualize (mf.out, 61, m, vs, struct ("iterations", 0));
%! assert (eq.start, 61);
%! assert (max (abs (eq.out - tx.ComplexPSKSymbols)) < 0.05);
%! d = hfwSoftDemap (eq.out, eq.noiseVar, m);
%! assert ((d.llr < 0), (tx.InterOutMapIn == 1));

%!test  # exact LLRs for a fixture
%! m = hfwModeSetup (struct ("modointer", "short", "M", 1, "N_tlc", 0, "N_fixa", 9, ...
%!                           "codLength", 7, "nFrames", 1, "seed", 0));
%! y = zeros (m.dataLength, 1); y(1:3) = [0.9+0.2i; -0.3+0.8i; 0.1-1.1i];
%! nv = 0.5;
%! d = hfwSoftDemap (complex (y), nv, m);
%! for j = 1:3
%!   w = y(j) * exp (-1i * pi * m.scrambler(j) / 4);
%!   assert (d.llr(2*j-1:2*j)', 2 * [real(w) + imag(w), real(w) - imag(w)] / nv, 1e-12);
%! end

%!test  # outside priors: the true symbols (real-valued means taken as complex too)
%! [m, vs, tx, sh] = frame ();
%! mf = hfwMatchShaper (sh.out, vs);
%! n = numel (tx.ComplexPSKSymbols);
%! eq = hfwEqualize (mf.out, 61, m, vs, struct ("priorMean", tx.ComplexPSKSymbols, "priorVar", zeros (n, 1)));
%! assert (max (abs (eq.out - tx.ComplexPSKSymbols)) < 0.05);
%! none = hfwEqualize (mf.out, 61, m, vs, struct ("priorMean", zeros (n, 1), "priorVar", ones (n, 1)));
%! assert (none.out, hfwEqualize (mf.out, 61, m, vs, struct ("iterations", 0)).out);
%! dec = hfwDecode (1 - 2 * tx.CodOutInterIn, m);
%! assert (size (dec.llrOut), size (tx.CodOutInterIn));
%! assert (dec.llrOut > 0, tx.CodOutInterIn == 0);

%!test  # failures name the argument and the field
%! [m, vs, tx, sh] = frame ();
%! mf = hfwMatchShaper (sh.out, vs);
%! assert (failure_id (@() hfwEqualize (mf.out, 61, m, vs, struct ("Mode", "genie"))), "hfw:import:fieldMismatch");
%! assert (failure_id (@() hfwEqualize (mf.out, 61, m, vs, struct ("mode", "blind"))), "hfw:receiver:badInput");
%! assert (failure_id (@() hfwEqualize (mf.out, 61, m, vs, struct ("mode", "genie"))), "hfw:receiver:badInput");
%! assert (failure_id (@() hfwEqualize (mf.out, 61, m, vs, struct ("mode", "genie", "taps", 1i, "delays", {{0}}))),
%!         "hfw:import:wrongClass");
%! assert (failure_id (@() hfwEqualize (mf.out, 0.5, m, vs, struct ())), "hfw:receiver:badInput");
%! n = numel (tx.ComplexPSKSymbols);
%! bad_priors = {struct("priorMean", ones (5, 1), "priorVar", zeros (5, 1)), "'priorMean'";
%!               struct("priorMean", ones (n, 1)), "'priorVar'";
%!               struct("priorMean", ones (n, 1), "priorVar", 2 * ones (n, 1)), "'priorVar'";
%!               struct("priorMean", NaN (n, 1), "priorVar", zeros (n, 1)), "'priorMean'"};
%! for k = 1:rows (bad_priors)
%!   try
%!     hfwEqualize (mf.out, 61, m, vs, bad_priors{k, 1});
%!     error ("no error");
%!   catch err
%!     assert (err.identifier, "hfw:receiver:badInput");
%!     assert (! isempty (strfind (err.message, bad_priors{k, 2})), err.message);
%!   end_try_catch
%! end
%! assert (failure_id (@() hfwEqualize (mf.out, 61, m, vs, struct ("priorMean", {{1}}, "priorVar", 0))),
%!         "hfw:import:wrongClass");
%! assert (failure_id (@() hfwEqualize (mf.out(1:1000), 61, m, vs, struct ())), "hfw:receiver:badInput");
%! % Found by fuzzing: an empty taps array with an extent beyond 32 bits, the
%! % genie's taps for another signal, samples and symbols that are no numbers,
%! % a noise variance against which the ratios overflow.
%! rx = mf.out;
%! rx(100) = NaN;
%! n = numel (mf.out);
%! genie = @(taps) struct ("mode", "genie", "taps", taps, "delays", 0, "channelSymbolRate", 19200);
%! found = {@() hfwEqualize (mf.out, 61, m, vs, struct ("taps", zeros (0, 2^31 + 1))), "hfw:import:wrongSize", "field 'taps'";
%!          @() hfwEqualize (rx, 61, m, vs, struct ()), "hfw:receiver:badInput", "argument 'rx': expected finite values";
%!          @() hfwEqualize (mf.out, 61, m, vs, genie (ones (2, 1))), "hfw:receiver:badInput", "one row per sample";
%!          @() hfwEqualize (mf.out, 61, m, vs, genie (ones (3 * n, 1))), "hfw:receiver:badInput", "one row per sample";
%!          @() hfwSoftDemap (complex ([NaN; ones(m.dataLength - 1, 1)]), 1, m), "hfw:receiver:badInput", "'symbols': expected finite";
%!          @() hfwSoftDemap (complex (ones (m.dataLength, 1)), 1e-320, m), "hfw:receiver:badInput", "ratios overflow"};
%! for k = 1:rows (found)
%!   try
%!     found{k, 1} ();
%!     error ("case %d: no error", k);
%!   catch err
%!     assert (err.identifier, found{k, 2});
%!     assert (! isempty (strfind (err.message, found{k, 3})), err.message);
%!   end_try_catch
%! end
%! d = hfwSoftDemap (complex (ones (m.dataLength, 1)), Inf, m);   % an erased block
%! assert (d.llr, zeros (2 * m.dataLength, 1));
%! assert (failure_id (@() hfwSoftDemap (complex (ones (5, 1)), 1, m)), "hfw:receiver:badInput");
%! assert (failure_id (@() hfwSoftDemap (complex (ones (m.dataLength, 1)), [1; 2], m)), "hfw:receiver:badInput");
%! try
%!   hfwSoftDemap (complex (ones (m.dataLength, 1)), -1, m);
%! catch err
%!   assert (! isempty (strfind (err.message, "'noiseVar'")));
%! end_try_catch
%! try
%!   hfwEqualize ();
%! catch err
%!   assert (err.message, "5 inputs required for entry-point 'hfwEqualize'.");
%! end_try_catch
%! try
%!   hfwSoftDemap (1, 2);
%! catch err
%!   assert (err.message, "3 inputs required for entry-point 'hfwSoftDemap'.");
%! end_try_catch
