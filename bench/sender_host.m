% Times hfwSender through the interpreter on its largest block: "long"
% interleaver, one interleaver block, constraint length 9 (208896 data bits).
% Prints the median of several calls in milliseconds, next to the time of
% creating nine columns of the same sizes, the floor of returning such a record.
%
% Usage: octave-cli bench/sender_host.m <mexdir>    (or with hfwSender on the path)
args = argv();
if numel(args) >= 1
  addpath(args{1});
end
runs = 15;

milstd = hfwModeSetup(struct('modointer', 'long', 'M', 1, 'N_tlc', 0, 'N_fixa', 1, ...
                             'codLength', 9, 'nFrames', 1, 'seed', 0));
out = hfwSender(milstd, 1, 1);   % loads the MEX file and warms the allocator

t = zeros(runs, 1);
for k = 1:runs
  tic;
  out = hfwSender(milstd, 1, k);
  t(k) = toc;
end

names = fieldnames(out);
sizes = cellfun(@(f) numel(out.(f)), names);
cplx = cellfun(@(f) iscomplex(out.(f)), names);
w = zeros(runs, 1);
for k = 1:runs
  tic;
  s = struct();
  for f = 1:numel(names)
    v = ones(sizes(f), 1);
    if cplx(f)
      v = complex(v, v);
    end
    s.(names{f}) = v;
  end
  w(k) = toc;
end

printf("hfwSender long, nframe 1, codLength 9 (%d data bits): median %.2f ms over %d calls\n", ...
       numel(out.BitInCodIn), 1e3 * median(t), runs);
printf("nine columns of the same sizes, created in M-code:    median %.2f ms (ratio %.1f)\n", ...
       1e3 * median(w), median(t) / median(w));
