% The waveform family through the toolbox: hfwWaveformSetup, the link's
% waveform field, the noise per mean symbol energy, decoder feedback on QAM.

%!test  # no channel: every waveform comes back exactly through both receivers
%! for w = 5:10
%!   for rx = {'coherent', 'hard'}
%!     r = hfw_link('channel', 'none', 'waveform', w, 'receiver', rx{1}, 'modointer', 'ultrashort');
%!     assert(isequal([r.stages.errors], [0 0 0 0]), sprintf('waveform %d %s', w, rx{1}));
%!     assert(r.milstd.bitsToSym, w - 4);
%!   end
%! end

%!test  # QAM through fading with decoder feedback: soft symbols of the QAM points
%! % (the native link's draws: seeds 2/3 give a link the feedback can mend)
%! r0 = hfw_link('waveform', 8, 'channel', 'good', 'EsNodB', 18, 'seed', 2, 'modointer', 'ultrashort');
%! r1 = hfw_link('waveform', 8, 'channel', 'good', 'EsNodB', 18, 'seed', 2, 'modointer', 'ultrashort', 'turbo', 1);
%! assert(r1.equalizer.mer > r0.equalizer.mer);
%! assert(r1.stages(3).errors < r0.stages(3).errors);
%! assert(r1.stages(4).errors, 0);

%!test  # Es/N0 per mean transmitted symbol energy: the 64-QAM link's noise
%! r = hfw_link('channel', 'awgn', 'EsNodB', 10, 'waveform', 10);
%! % Es: the data section's mean symbol energy (after the preamble; random data).
%! es = (2176 * 0.58149 + 272) / 2448;
%! assert(mean(abs(r.channel.noise).^2) / (es / 10), 1, 0.02);

%!error <argument 'waveform': expected a whole number from 5 to 10>
%! hfwWaveformSetup(struct('modointer', 'short', 'M', 1, 'N_tlc', 0, 'N_fixa', 9, ...
%!   'codLength', 7, 'nFrames', 1, 'seed', 1), 11);
%!error <waveform>
%! hfw_config('waveform', 4);
