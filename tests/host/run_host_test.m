% Runs the %!test blocks of one host test file against the built MEX files.
% Usage: octave-cli run_host_test.m <mexdir> <toolboxdir> <testfile.m>
args = argv();
addpath(args{1});
addpath(args{2});
[d, name] = fileparts(args{3});
addpath(d);
% Known failures (%!xtest, each with its reason beside it) are counted apart.
[n, nmax, nxfail] = test(name, "quiet", stdout);
printf("%s: %d of %d passed, %d known failures\n", name, n, nmax, nxfail);
exit(double(nmax == 0 || n + nxfail ~= nmax));
