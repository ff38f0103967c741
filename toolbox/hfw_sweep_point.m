function row = hfw_sweep_point(opt, linkArgs, ch, EsNodB, p, nPoints, keyValue)
% HFW_SWEEP_POINT  One point of hfw_ber_sweep (used by it; not called directly).
%
%   row = hfw_sweep_point(opt, linkArgs, channel, EsNodB, p, nPoints, key)
%   runs links at one (channel, Es/N0) point until it has opt.targetErrors
%   decoded bit errors and opt.minSeconds of simulated signal, or
%   opt.maxLinks links (never fewer than the point's minimum of links), with
%   seeds derived from (opt.seed, channel, key, link number) only (key: the
%   point's value as given, '%.12g' of Es/N0 or 'snr:...', 'ebno:...'), and
%   returns the point's row of the sweep's result. It is a function of its
%   own so that worker processes can run it.
%
%   hfw_sweep_point('print', row, p, nPoints) prints the summary line of a
%   point's row.
%
%   See also hfw_ber_sweep.
if ischar(opt) && strcmp(opt, 'print')
  print_row(linkArgs, ch, EsNodB);
  return;
end
fading = ~any(strcmp(ch, {'awgn', 'none', 'hf:awgn'}));   % hf:awgn: hfwHFChannel, noise only
minLinks = opt.minLinks;
if isempty(minLinks)
  % A fading point needs many fades: one link is one fading realisation.
  minLinks = 1 + 19 * fading;
end
minLinks = min(minLinks, opt.maxLinks);
if opt.progress
  fprintf('%s', head_text(ch, EsNodB, p, nPoints));
  hfw_flush();
end
t = tic;
links = 0; misses = 0; secs = 0;
e = zeros(0, 1); n = zeros(0, 1);
de = zeros(0, 1); dv = zeros(0, 1); dn = zeros(0, 1); be = zeros(0, 1); bn = zeros(0, 1);
while links < minLinks || ((sum(de) < opt.targetErrors || secs < opt.minSeconds) && links < opt.maxLinks)
  links = links + 1;
  key = {sprintf('%d', opt.seed), ch, keyValue, sprintf('%d', links)};
  r = hfw_link(linkArgs{:}, 'channel', ch, 'EsNodB', EsNodB, ...
               'seed', hfw_seed(key{:}, 'data'), 'channelSeed', hfw_seed(key{:}, 'channel'));
  st = r.stages(3);
  n(links, 1) = st.compared;
  e(links, 1) = st.errors;
  dn(links, 1) = r.stages(4).compared;
  de(links, 1) = r.stages(4).errors;
  dv(links, 1) = r.decoded.events;
  bn(links, 1) = r.decoded.blocks;
  be(links, 1) = r.decoded.blockErrors;
  secs = secs + r.seconds;
  if isfield(r, 'equalizer')
    misses = misses + ~r.equalizer.locked;   % the equaliser places the frame itself
  else
    misses = misses + r.frameStart.miss;
  end
  if opt.progress
    fprintf('.');
    hfw_flush();
  end
end
bits = sum(n);
errors = sum(e);
[lo, hi] = interval(e, n, fading);
[dlo, dhi] = decoded_interval(de, dv, dn, fading);
[blo, bhi] = interval(be, bn, fading);
row = struct('channel', ch, 'EsNodB', EsNodB, 'links', links, 'bits', bits, ...
             'errors', errors, 'ber', errors / bits, 'berLow', lo, 'berHigh', hi, ...
             'theory', theory_ber(ch, EsNodB, r.config.waveform), 'frameMisses', misses, ...
             'SNRdB', EsNodB - 10 * log10(1.25), 'EbNodB', EsNodB - 10 * log10(opt.infoPerSymbol), ...
             'signalSeconds', secs, 'decodedBits', sum(dn), 'decodedErrors', sum(de), ...
             'decodedEvents', sum(dv), 'decodedBer', sum(de) / sum(dn), 'decodedBerLow', dlo, ...
             'decodedBerHigh', dhi, 'blocks', sum(bn), 'blockErrors', sum(be), ...
             'bler', sum(be) / sum(bn), 'blerLow', blo, 'blerHigh', bhi, 'seconds', toc(t));
if opt.progress
  fprintf(' %s\n', tail_text(row));
  hfw_flush();
end
end

% -------------------------------------------------------------------------
function t = head_text(ch, EsNodB, p, nPoints)
t = sprintf('[%*d/%d] %-10s Es/N0 %6.2f dB ', numel(num2str(nPoints)), p, nPoints, ch, EsNodB);
end

function t = tail_text(row)
t = sprintf('%d link%s, coded BER %.3g; decoded %d bits, %d errors, BER %.3g [%.2g, %.2g]', row.links, ...
  repmat('s', 1, row.links ~= 1), row.ber, row.decodedBits, row.decodedErrors, row.decodedBer, ...
  row.decodedBerLow, row.decodedBerHigh);
if row.frameMisses > 0
  t = sprintf('%s, frame start on no path in %d', t, row.frameMisses);
end
t = sprintf('%s (%.1f s)', t, row.seconds);
end

function print_row(row, p, nPoints)
fprintf('%s%s\n', head_text(row.channel, row.EsNodB, p, nPoints), tail_text(row));
hfw_flush();
end

function p = theory_ber(channel, EsNodB, waveform)
% The coded bits' hard-decision error rate where it has a closed form here
% (QPSK on white noise).
switch channel
  case {'awgn', 'hf:awgn'}
    p = NaN;
    if waveform ~= 6, return; end
    p = 0.5 * erfc(sqrt(10^(EsNodB / 10) / 2));
  case 'none'
    p = 0;
  otherwise
    p = NaN;
end
end

function [lo, hi] = interval(e, n, fading)
% Wilson's interval (bits independent); on a fading condition widened to at
% least the ratio estimate +- t * its standard error across links, the links
% being the independent samples there (hfwsim's rule, the same numbers).
[lo, hi] = wilson(sum(e), sum(n));
if ~fading || sum(n) == 0
  return;
end
k = numel(e);
if k < 2
  lo = 0; hi = 1;
  return;
end
p = sum(e) / sum(n);
se = sqrt(k / (k - 1) * sum((e - p * n).^2)) / sum(n);
half = t975(k - 1) * se;
lo = min(lo, max(0, p - half));
hi = max(hi, min(1, p + half));
end

function [lo, hi] = decoded_interval(e, v, n, fading)
% Decoded errors come in error events: the exact 95% Poisson interval of the
% event count, times the errors per event, over the bits (3.689 one-bit
% events at most when none was seen); on a fading condition widened to t
% across links (hfwsim's decodedInterval, the same numbers).
k = sum(e); E = sum(v); N = sum(n);
if N == 0
  lo = NaN; hi = NaN;
  return;
end
[elo, ehi] = poisson_interval(E);
perEvent = 1;
if E > 0
  perEvent = k / E;
end
lo = min(1, elo * perEvent / N);
hi = min(1, ehi * perEvent / N);
if fading
  L = numel(e);
  if L < 2
    lo = 0; hi = 1;   % one fade says nothing more
    return;
  end
  p = k / N;
  half = t975(L - 1) * sqrt(L / (L - 1) * sum((e - p * n).^2)) / N;
  lo = min(lo, max(0, p - half));
  hi = max(hi, min(1, p + half));
end
end

function [lo, hi] = poisson_interval(k)
if k > 5000
  z = 1.959963984540054;
  lo = (sqrt(k) - z / 2)^2;
  hi = (sqrt(k + 1) + z / 2)^2;
  return;
end
lo = 0;
if k > 0
  lo = solve(k - 1, 0.975);
end
hi = solve(k, 0.025);
end

function lambda = solve(n, target)
% lambda with P(X <= n; lambda) = target, by bisection (hfwsim's steps).
a = 0;
b = n + 20 * sqrt(n + 1) + 20;
for it = 1:100
  mid = 0.5 * (a + b);
  if poisson_cdf(n, mid) > target
    a = mid;
  else
    b = mid;
  end
end
lambda = 0.5 * (a + b);
end

function c = poisson_cdf(n, lambda)
% The terms in log space, each from the one before, summed in order.
logTerm = cumsum([-lambda, log(lambda) - log(1:n)]);
c = min(1, sum(exp(logTerm)));
end

function t = t975(dof)
% Student's t, 97.5% quantile: a table to 30 degrees of freedom, then the
% Cornish-Fisher expansion in the normal quantile.
table = [12.706205, 4.302653, 3.182446, 2.776445, 2.570582, 2.446912, 2.364624, 2.306004, ...
         2.262157, 2.228139, 2.200985, 2.178813, 2.160369, 2.144787, 2.131450, 2.119905, ...
         2.109816, 2.100922, 2.093024, 2.085963, 2.079614, 2.073873, 2.068658, 2.063899, ...
         2.059539, 2.055529, 2.051831, 2.048407, 2.045230, 2.042272];
if dof <= 30
  t = table(dof);
  return;
end
z = 1.959963984540054;
v = dof;
g1 = (z^3 + z) / 4;
g2 = (5 * z^5 + 16 * z^3 + 3 * z) / 96;
g3 = (3 * z^7 + 19 * z^5 + 17 * z^3 - 15 * z) / 384;
g4 = (79 * z^9 + 776 * z^7 + 1482 * z^5 - 1920 * z^3 - 945 * z) / 92160;
t = z + g1 / v + g2 / v^2 + g3 / v^3 + g4 / v^4;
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
