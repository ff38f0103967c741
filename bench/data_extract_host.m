## Times hfwDataExtract through its MEX file on the same 12 224 received
## symbols with the 'long' milstd (a 278 528-entry interTable the block never
## reads) and the 'ultrashort' one, side by side in one run: the record's
## unread fields are checked but not copied, so the two cost about the same.
## The three lengths the block reads are the same in every mode.
##
## Usage (from the build directory):
##   octave-cli --norc --eval "addpath([pwd '/mex']); run('../bench/data_extract_host.m')"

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
assert ([mlong.dataLength mlong.probeLength mlong.preambleLength], ...
        [mshort.dataLength mshort.probeLength mshort.preambleLength]);
rand ("state", 1);
x = complex (rand (12224, 1), rand (12224, 1));
## Same result with either record before timing.
assert (isequal (hfwDataExtract (x, mlong), hfwDataExtract (x, mshort)));

reps = 200;
for round = 1:3
  tl = best_time (@() hfwDataExtract (x, mlong), reps);
  ts = best_time (@() hfwDataExtract (x, mshort), reps);
  printf ("hfwDataExtract, 12 224 symbols, best of %d: 'long' %.3f ms, 'ultrashort' %.3f ms, ratio %.2f\n", ...
          reps, 1e3 * tl, 1e3 * ts, tl / ts);
endfor
printf ("interTable entries: 'long' %d, 'ultrashort' %d\n", numel (mlong.interTable), numel (mshort.interTable));
