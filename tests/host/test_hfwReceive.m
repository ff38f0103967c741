## The receive blocks through their MEX files: frame lock, symbol timing,
## demultiplexing, demodulation and deinterleaving.

%!function m = setup_milstd (mode)
%!  v = struct ("modointer", mode, "M", 1, "N_tlc", 0, "N_fixa", 1, ...
%!              "codLength", 7, "nFrames", 1, "seed", 0);
%!  m = hfwModeSetup (v);
%!endfunction

%!function s = shaping (D, L)
%!  s = struct ("rolloffFactor", 0.35, "pulseDelay", D, "oversamplingFactor", L);
%!endfunction

%!function id = failure_id (f)
%!  id = "";
%!  try
%!    f ();
%!  catch err
%!    id = err.identifier;
%!  end_try_catch
%!endfunction

## ---------------------------------------------------------------- frame lock

%!test
%! m = setup_milstd ("short");
%! L = 2; e0 = 11;
%! rand ("seed", 1);
%! x = complex (rand (1023*L + 10, 1) - 0.5, rand (1023*L + 10, 1) - 0.5);
%! pre = m.preambleFrame(1:600);
%! for j = 0:L-1
%!   x(e0 + j + (0:599)*L) = pre;
%! endfor
%! start = hfwFrameLock (x, m, shaping (6, L));
%! assert (start, 11);
%! assert (hfwFrameLock (x * (0.5 - 2i) + (3 + 1i), m, shaping (6, L)), 11);

%!test
%! m = setup_milstd ("short");
%! start = hfwFrameLock (complex (zeros (1023*2, 1), 0), m, shaping (6, 2));
%! assert (size (start), [0 1]);
%! assert (class (start), "double");

%!test
%! m = setup_milstd ("short");
%! assert (failure_id (@() hfwFrameLock (complex (ones (1023*2 - 1, 1), 1), m, shaping (6, 2))),
%!         "hfw:runtime:indexOutOfBounds");
%! assert (failure_id (@() hfwFrameLock (complex (ones (4000, 1), 1), m, shaping (6, 0))),
%!         "Coder:toolbox:eml_min_or_max_varDimZero");

## --------------------------------------------------------------- symbol timing

%!test
%! x = complex ((1:100)', 1000 * (1:100)');
%! r = hfwTimingPick (x, 40, shaping (2, 4));
%! assert (fieldnames (r), {"out"});
%! assert (r.out, [x(40:4:100); 0]);
%! r = hfwTimingPick (x, 21, shaping (2, 4));
%! assert (r.out, x(21:4:85));

%!test
%! assert (failure_id (@() hfwTimingPick (complex ((1:32)', 1), 1, shaping (2, 4))), "hfw:runtime:indexOutOfBounds");
%! assert (failure_id (@() hfwTimingPick (complex ((1:33)', 1), 1.5, shaping (2, 4))), "hfw:runtime:nonIntegerValue");

## --------------------------------------------------------------- demultiplexer

%!test
%! m = setup_milstd ("short");
%! H = m.preambleLength + m.probeLength; B = m.dataLength + m.probeLength;
%! x = complex ((1:H + 2*B + 100)', -(1:H + 2*B + 100)');
%! r = hfwDataExtract (x, m);
%! assert (r.out, x([H + (1:m.dataLength), H + B + (1:m.dataLength)]));
%! assert (failure_id (@() hfwDataExtract (x(1:H + B - 1), m)), "Coder:toolbox:reshape_emptyReshapeLimit");

## ----------------------------------------------------------------- demodulator

%!test
%! m = setup_milstd ("short");
%! rand ("seed", 2);
%! v = floor (4 * rand (2 * m.dataLength, 1));
%! mapped = m.mapper(v + 1);
%! sent = mod (mapped + repmat (m.scrambler, 2, 1), 8);
%! r = hfwBitRecover (m.constellation(sent + 1) * 0.9, m);
%! assert (fieldnames (r), {"DemodOutDemapIn"; "DemapOut"});
%! assert (r.DemodOutDemapIn, mapped / 2);
%! bits = [floor(v / 2), mod(v, 2)]';
%! assert (r.DemapOut, bits(:));

%!test
%! m = setup_milstd ("short");
%! x = complex (ones (m.dataLength + 1, 1), 0);
%! assert (failure_id (@() hfwBitRecover (x, m)), "Coder:MATLAB:NonIntegerInput");
%! m.scrambler = [m.scrambler; 0];
%! x = complex (ones (m.dataLength, 1), 0);
%! assert (failure_id (@() hfwBitRecover (x, m)), "Coder:MATLAB:bsxfun_arrayDimensionsMustMatch");

## --------------------------------------------------------------- deinterleaver

%!test
%! m = setup_milstd ("short");
%! W = m.interLength;
%! coded = double (rand (2 * W, 1) > 0.5);
%! blocks = reshape (coded, W, 2);
%! sent = blocks(m.interTable, :);
%! r = hfwUnshuffle (sent(:), m);
%! assert (r.out, coded);

%!test
%! m = setup_milstd ("short");
%! m.codeRate = 1;
%! try
%!   hfwUnshuffle (zeros (7, 1), m);
%!   error ("no failure");
%! catch err
%!   assert (err.message, "ERRO! Esta configuracao da forma de onda nao utiliza interleaving.");
%!   assert (err.identifier, "");
%! end_try_catch

## ----------------------------------------------------------- gateway behaviour

%!test
%! m = setup_milstd ("short");
%! calls = {@() hfwFrameLock(1, 2),  "3 inputs required for entry-point 'hfwFrameLock'.";
%!          @() hfwTimingPick(1),    "3 inputs required for entry-point 'hfwTimingPick'.";
%!          @() hfwDataExtract(1),   "2 inputs required for entry-point 'hfwDataExtract'.";
%!          @() hfwBitRecover(),     "2 inputs required for entry-point 'hfwBitRecover'.";
%!          @() hfwUnshuffle(1, 2, 3), "2 inputs required for entry-point 'hfwUnshuffle'."};
%! for k = 1:rows (calls)
%!   try
%!     calls{k, 1}();
%!     error ("no failure");
%!   catch err
%!     assert (err.message, calls{k, 2});
%!   end_try_catch
%! endfor
%! try
%!   [a, b] = hfwUnshuffle (zeros (m.interLength, 1), m);
%!   error ("no failure");
%! catch err
%!   assert (err.message, "Too many output arguments for entry-point 'hfwUnshuffle'.");
%! end_try_catch

%!test
%! m = setup_milstd ("short");
%! % A real signal is the complex one with zero imaginary parts; records stay strict.
%! assert (hfwBitRecover (ones (m.dataLength, 1), m), hfwBitRecover (complex (ones (m.dataLength, 1)), m));
%! m.scrambler = complex (m.scrambler);
%! try
%!   hfwDataExtract (complex (ones (10, 1)), m);
%!   error ("no failure");
%! catch err
%!   assert (err.identifier, "hfw:import:wrongComplexity");
%!   assert (! isempty (strfind (err.message, "'milstd', field 'scrambler'")));
%! end_try_catch
%! try
%!   hfwTimingPick (complex (ones (100, 1)), 1, struct ("pulseDelay", 2, "oversamplingFactor", 4));
%!   error ("no failure");
%! catch err
%!   assert (err.identifier, "hfw:import:fieldMismatch");
%!   assert (! isempty (strfind (err.message, "'varShapping'")));
%! end_try_catch

%!test  # size rules inside the blocks keep their identifiers and name the argument
%! m = setup_milstd ("short");
%! tx = hfwSender (m, 1, 1);
%! cases = {
%!   @() hfwUnshuffle (tx.InterOutMapIn(1:100), m),   "Reshaping argument 'DeinterleaverIn': 100 bits into blocks of milstd.interLength = 17408"
%!   @() hfwBitRecover (complex (ones (100, 1)), m),  "Reshaping argument 'DemodulatorIn': 100 symbols into blocks of milstd.dataLength = 2176"
%!   @() hfwSender (m, 1.5, 1),                       "argument 'nframe' times milstd.inputBitsPerInter): 19584 bits"
%!   @() hfwSender (m, 1.00001, 1),                   "The data bit count nframe*milstd.inputBitsPerInter (argument 'nframe')"
%! };
%! % A received signal 8 samples short of its frame: the demultiplexer keeps
%! % whole data blocks only, and the deinterleaver says where the bits went.
%! vs = shaping (6, 5);
%! mf = hfwMatchShaper (hfwPulseShaper (tx.MultiplexOut, vs).out, vs);
%! rx = mf.out(1:end - 8);
%! d = hfwDataExtract (hfwTimingPick (rx, hfwFrameLock (rx, m, vs), vs).out, m);
%! cases(end + 1, :) = {@() hfwUnshuffle (hfwBitRecover (d.out, m).DemapOut, m), ...
%!                      "13056 bits into blocks of milstd.interLength = 17408; it must hold a whole number of blocks (4352 bits short of the next: hfwDataExtract keeps only"};
%! for k = 1:rows (cases)
%!   try
%!     cases{k, 1} ();
%!     error ("case %d: no failure", k);
%!   catch err
%!     assert (err.identifier, "Coder:MATLAB:NonIntegerInput");
%!     assert (! isempty (strfind (err.message, cases{k, 2})), err.message);
%!   end_try_catch
%! end
