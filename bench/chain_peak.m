## Peak resident memory of one call, for bench/chain_host.m (run in a child
## process of its own):
##   octave-cli bench/chain_peak.m <mex dir> <M-code dir> <saved values> <expression>
## Loads the saved chain values, evaluates the expression once (loading the
## MEX file and warming the interpreter), resets the process's resident
## high-water mark, evaluates it again and prints "peak <kB>": how far the
## resident memory rose above what the process held before the call, the
## result included.

1;

function v = status_kb (key)
  t = fileread ("/proc/self/status");
  v = sscanf (t(strfind (t, [key ":"]) + numel (key) + 1:end), "%d", 1);
endfunction

args = argv ();
addpath (args{1});
addpath (args{2});
load (args{3});
expr = args{4};
out = eval (expr);
clear out
fid = fopen ("/proc/self/clear_refs", "w");
fprintf (fid, "5");
fclose (fid);
base = status_kb ("VmRSS");
out = eval (expr);
printf ("peak %d\n", status_kb ("VmHWM") - base);
