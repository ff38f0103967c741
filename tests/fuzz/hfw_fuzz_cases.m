function [names, makers] = hfw_fuzz_cases()
  % Valid argument lists for every deliverable, built from one small chain, and
  % the names of their arguments. makers{k}() returns a cell of valid arguments.
  vm = struct('modointer', 'ultrashort', 'M', 1, 'N_tlc', 0, 'N_fixa', 1, ...
              'codLength', 7, 'nFrames', 1, 'seed', 3);
  milstd = hfwModeSetup(vm);
  vs = struct('rolloffFactor', 0.35, 'pulseDelay', 2, 'oversamplingFactor', 2);
  vw = struct('model', 'muito_ruim', 'EsNodB', 20, 'seed', 5);
  tx = hfwSender(milstd, 1, 1);
  sh = hfwPulseShaper(tx.MultiplexOut, vs);
  ch = hfwFadingSim(sh.out, vw, vs);
  mf = hfwMatchShaper(sh.out, vs);
  start = 2 * vs.pulseDelay * vs.oversamplingFactor + 1;
  tp = hfwTimingPick(mf.out, start, vs);
  dx = hfwDataExtract(tp.out, milstd);
  dm = hfwBitRecover(dx.out, milstd);
  names = {'hfwModeSetup', 'hfwSender', 'hfwPulseShaper', 'hfwMatchShaper', 'hfwFadingSim', ...
           'hfwTimingPick', 'hfwFrameLock', 'hfwDataExtract', 'hfwBitRecover', 'hfwUnshuffle'};
  makers = {
    @() {vm}
    @() {milstd, 1, 1}
    @() {tx.MultiplexOut(1:min(end, 3000)), vs}
    @() {ch.AwgnOut(1:min(end, 3000)), vs}
    @() {sh.out(1:min(end, 3000)), vw, vs}
    @() {mf.out, start, vs}
    @() {mf.out, milstd, vs}
    @() {tp.out, milstd}
    @() {dx.out, milstd}
    @() {dm.DemapOut, milstd}
  };
end
