% Runs the %!test blocks of one host test file against the built MEX files.
% Usage: octave-cli run_host_test.m <mexdir> <toolboxdir> <testfile.m>
args = argv();
addpath(args{1});
addpath(args{2});
[d, name] = fileparts(args{3});
addpath(d);
[n, nmax] = test(name, "quiet", stdout);
printf("%s: %d of %d passed\n", name, n, nmax);
exit(double(nmax == 0 || n ~= nmax));
