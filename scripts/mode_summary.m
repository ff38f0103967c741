% Prints a readable summary of the waveform parameter record for a default configuration.
addpath(argv(){1});
varmilstd = struct('modointer', 'long', 'M', 1, 'N_tlc', 0, 'N_fixa', 9, ...
                   'codLength', 9, 'nFrames', 1, 'seed', 0);
milstd = hfwModeSetup(varmilstd);
printf("milstd for modointer '%s', codLength %d, M %d, N_tlc %d, N_fixa %d\n", ...
       varmilstd.modointer, varmilstd.codLength, varmilstd.M, varmilstd.N_tlc, varmilstd.N_fixa);
f = fieldnames(milstd);
for k = 1:numel(f)
  x = milstd.(f{k});
  if isscalar(x)
    printf("  %-20s %g\n", f{k}, x);
  else
    kind = "real"; if iscomplex(x), kind = "complex"; end
    head = sprintf("%g ", real(x(1:min(6, numel(x)))));
    printf("  %-20s %dx%d %s  [%s...]\n", f{k}, rows(x), columns(x), kind, head);
  end
end
