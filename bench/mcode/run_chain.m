function out = run_chain (mex, vm, vs, vw)
% One chain end to end, through the MEX blocks (MEX true) or through their
% M-code twins, on the configuration records VM, VS and VW; returns what the
% two must agree on.
  if (mex)
    m = hfwModeSetup (vm);
    tx = hfwSender (m, 1, vm.seed);
    sh = hfwPulseShaper (tx.MultiplexOut, vs);
    ch = hfwFadingSim (sh.out, vw, vs);
    mf = hfwMatchShaper (ch.AwgnOut, vs);
    st = hfwFrameLock (mf.out, m, vs);
    tp = hfwTimingPick (mf.out, st, vs);
    dx = hfwDataExtract (tp.out, m);
    dm = hfwBitRecover (dx.out, m);
    un = hfwUnshuffle (dm.DemapOut, m);
  else
    m = mode_setup_m (vm);
    tx = sender_m (m, 1, vm.seed);
    sh = pulse_shaper_m (tx.MultiplexOut, vs);
    ch = fading_sim_m (sh.out, vw, vs);
    mf = match_shaper_m (ch.AwgnOut, vs);
    st = frame_lock_m (mf.out, m, vs);
    tp = timing_pick_m (mf.out, st, vs);
    dx = data_extract_m (tp.out, m);
    dm = bit_recover_m (dx.out, m);
    un = unshuffle_m (dm.DemapOut, m);
  endif
  out = struct ("start", st, "bits", dm.DemapOut, "coded", un.out, "samples", numel (sh.out));
end
