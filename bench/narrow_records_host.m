## Times the blocks that take milstd but read few of its fields, through their
## MEX files, with the 'long' milstd (a 278 528-entry interTable, among others)
## and the 'ultrashort' one, side by side in one run. Every field is checked;
## only the fields a block reads are copied, so the two cost about the same.
##
## Usage (from the build directory):
##   octave-cli --norc --eval "addpath([pwd '/mex']); run('../bench/narrow_records_host.m')"

1;

function t = best_time (f, reps)
  t = Inf;
  for k = 1:reps
    tic; f (); t = min (t, toc);
  endfor
endfunction

vm = struct ("modointer", "long", "M", 1, "N_tlc", 0, "N_fixa", 9, "codLength", 7, ...
             "nFrames", 1, "seed", 1);
mlong = hfwModeSetup (vm);
mshort = hfwModeSetup (setfield (vm, "modointer", "ultrashort"));
rand ("state", 1);
## Four data blocks of symbols for the demapper; one 'ultrashort' interleaver
## block of bits for the unshuffler (the same length in both records would
## need the same table: its own mode's block each).
sym = exp (2i * pi * floor (8 * rand (4 * mlong.dataLength, 1)) / 8);
bitsShort = double (rand (mshort.interLength, 1) > 0.5);
bitsLong = double (rand (mlong.interLength, 1) > 0.5);
assert (isequal (hfwBitRecover (sym, mlong), hfwBitRecover (sym, mshort)));

reps = 200;
for round = 1:3
  tl = best_time (@() hfwBitRecover (sym, mlong), reps);
  ts = best_time (@() hfwBitRecover (sym, mshort), reps);
  printf ("hfwBitRecover, %d symbols, best of %d: 'long' %.3f ms, 'ultrashort' %.3f ms, ratio %.2f\n", ...
          numel (sym), reps, 1e3 * tl, 1e3 * ts, tl / ts);
endfor
for round = 1:3
  tl = best_time (@() hfwUnshuffle (bitsLong, mlong), 50);
  ts = best_time (@() hfwUnshuffle (bitsShort, mshort), 50);
  printf ("hfwUnshuffle, one block, best of 50: 'long' (%d bits) %.3f ms, 'ultrashort' (%d bits) %.3f ms\n", ...
          numel (bitsLong), 1e3 * tl, numel (bitsShort), 1e3 * ts);
endfor
