## Times each block call in Octave on the arguments saved in a MAT file
## (tests/python/octave_blocks.m), for bench/python_overhead.py, which times
## the same calls from Python in the same run.
##   octave-cli python_overhead.m <MEX folder> <calls.mat> <repetitions>
## Prints one line per block: name and the median seconds of a call.
1;
args = argv ();
addpath (args{1});
load (args{2}, "calls");
reps = str2double (args{3});
for name = fieldnames (calls)'
  in = calls.(name{1}).in;
  feval (name{1}, in{:});  # warm up
  t = zeros (reps, 1);
  for k = 1:reps
    tic;
    feval (name{1}, in{:});
    t(k) = toc;
  endfor
  printf ("%s %.9g\n", name{1}, median (t));
endfor
