function row = hfw_sweep_point(opt, linkArgs, ch, EsNodB, p, nPoints)
% HFW_SWEEP_POINT  One point of hfw_ber_sweep (used by it; not called directly).
%
%   row = hfw_sweep_point(opt, linkArgs, channel, EsNodB, p, nPoints) runs
%   links at one (channel, Es/N0) point until opt.targetErrors errors or
%   opt.maxLinks links, with seeds derived from (opt.seed, channel, EsNodB,
%   link number) only, and returns the point's row of the sweep's result.
%   It is a function of its own so that worker processes can run it.
%
%   See also hfw_ber_sweep.
if opt.progress
  fprintf('[%*d/%d] %-10s Es/N0 %6.2f dB ', numel(num2str(nPoints)), p, nPoints, ch, EsNodB);
  hfw_flush();
end
t = tic;
links = 0; bits = 0; errors = 0; misses = 0;
while links < opt.minLinks || (errors < opt.targetErrors && links < opt.maxLinks)
  links = links + 1;
  key = {sprintf('%d', opt.seed), ch, sprintf('%.12g', EsNodB), sprintf('%d', links)};
  r = hfw_link(linkArgs{:}, 'channel', ch, 'EsNodB', EsNodB, ...
               'seed', hfw_seed(key{:}, 'data'), 'channelSeed', hfw_seed(key{:}, 'channel'));
  st = r.stages(3);
  bits = bits + st.compared;
  errors = errors + st.errors;
  misses = misses + ~r.frameStart.ok;
  if opt.progress
    fprintf('.');
    hfw_flush();
  end
end
[lo, hi] = wilson(errors, bits);
row = struct('channel', ch, 'EsNodB', EsNodB, 'links', links, 'bits', bits, ...
             'errors', errors, 'ber', errors / bits, 'berLow', lo, 'berHigh', hi, ...
             'theory', theory_ber(ch, EsNodB), 'frameMisses', misses, 'seconds', toc(t));
if opt.progress
  fprintf(' %d links, %d bits, %d errors, BER %.3g [%.3g, %.3g]', links, bits, errors, ...
    row.ber, lo, hi);
  if misses > 0
    fprintf(', frame start wrong in %d', misses);
  end
  fprintf(' (%.1f s)\n', row.seconds);
  hfw_flush();
end
end

% -------------------------------------------------------------------------
function p = theory_ber(channel, EsNodB)
switch channel
  case 'awgn'
    p = 0.5 * erfc(sqrt(10^(EsNodB / 10) / 2));
  case 'none'
    p = 0;
  otherwise
    p = NaN;
end
end


function [lo, hi] = wilson(k, n)
z = 1.959963984540054;
if n == 0
  lo = NaN; hi = NaN;
  return;
end
ph = k / n;
den = 1 + z^2 / n;
mid = (ph + z^2 / (2 * n)) / den;
half = z * sqrt(ph * (1 - ph) / n + z^2 / (4 * n^2)) / den;
lo = max(0, mid - half);
hi = min(1, mid + half);
end

