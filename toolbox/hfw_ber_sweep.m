function [res, info] = hfw_ber_sweep(varargin)
% HFW_BER_SWEEP  Decoded and coded-bit error rates against SNR, Es/N0 or Eb/N0.
%
%   res = hfw_ber_sweep('name', value, ...)
%   [res, info] = hfw_ber_sweep(...)
%
%   Runs links at every (channel, point) natively (hfwSweep: the same links,
%   seeds, stop rule, intervals and CSV as hfwsim sweep, so the same options
%   give the same numbers in both) and counts the
%   decoded data-bit errors (hfw_link's 'data bits' stage), the code blocks
%   in error, and the coded-bit errors (the 'coded bits' stage: unshuffle.out
%   against CodOutInterIn). A point stops when it has seen targetErrors
%   decoded bit errors and minSeconds of simulated signal, or run maxLinks
%   links, whichever comes first, and never before minLinks.
%
%   Points are given on one axis: EsNodB (symbol energy over noise
%   density), SNRdB (signal power over the noise in 1.25 times the symbol
%   rate, the 3 kHz convention at 2400 symbols/s: Es/N0 = SNR + 0.97 dB) or
%   EbNodB (per data bit, the code rate and the overhead of preamble and
%   probes counted: Es/N0 = Eb/N0 + 10*log10(data bits / transmitted
%   symbols) of a link). Every result row carries all three.
%
%   Fading conditions: every link draws its own fading (its own channel
%   seed), and one link (a fraction of a second of signal; a fade of 'bom'
%   lasts seconds) shows one fading realisation. So a fading point runs at
%   least 20 links by default however many errors the first one brings,
%   and its interval is taken across its links (see berLow/berHigh): a point
%   of one link spans [0, 1].
%
%   Options (name/value, all optional):
%     channels      {'awgn'}  cell array of channel names (see hfw_config;
%                             hfwHFChannel profiles such as 'itu-mid-disturbed'
%                             included)
%     EsNodB        0:2:10    Es/N0 values in dB
%     SNRdB         []        or the points as SNR in dB (see above)
%     EbNodB        []        or as Eb/N0 in dB (give one of the three)
%     targetErrors  100       decoded bit errors that end a point
%     minSeconds    0         simulated signal a point needs at least
%                             (channel time base; 600 s spans several
%                             hundred fades of the 1 Hz channels)
%     maxLinks      50        links that end a point
%     minLinks      []        links every point runs at least; empty: 1 on
%                             'awgn' and 'none', 20 on a fading condition
%                             (at most maxLinks)
%     seed          1         base seed, whole, 0 <= seed < 2^32
%     csv           ''        file to write the results to (CSV, one row a point)
%     png           ''        file to write the plot to (see hfw_plot_ber)
%     progress      true      print a line per point as it finishes
%     workers       0         run the links on this many threads (0 or 1:
%                             one thread). The results are the same.
%   Any other name must be a link configuration field (modointer, nframe,
%   oversamplingFactor, ...: see hfw_config), applied to every link; channel,
%   EsNodB, seed and channelSeed are set by the sweep itself. Option and
%   field names are case-sensitive. hfwFadingSim's conditions may be given
%   by their English names ('watterson-good', 'watterson-moderate',
%   'watterson-poor', 'watterson-very-poor'); results carry the original
%   names, and the seeds are those of the original names. 'good',
%   'moderate' and 'poor' are hfwHFChannel's mid-latitude profiles, as in
%   hfw_config.
%
%   Reproducibility: link j of a point draws its data and its channel from
%   seeds derived from (seed, channel, the point as given, j) only, so the same options
%   give the same result, and a point gives the same result whatever other
%   points the sweep holds. The caller's random generator is left untouched.
%
%   RES, one element per point (channel-major), every field a column:
%     channel       channel name (cell)
%     EsNodB        Es/N0 in dB
%     links         links run
%     bits          coded bits compared
%     errors        coded-bit errors
%     ber           errors / bits
%     berLow, berHigh  95% interval of ber: Wilson's, which treats bits as
%                   independent; on a fading condition also at least the
%                   estimate plus or minus Student's t times its standard
%                   error across the point's links (the links are the
%                   independent samples there; one link gives [0, 1])
%     theory        hard-decision QPSK on Gray-coded quarter-turn points
%                   with Es = 1: 0.5*erfc(sqrt(Es/N0 / 2)) = Q(sqrt(Es/N0))
%                   for 'awgn', 0 for 'none', NaN for fading conditions
%     frameMisses   links whose frame start fell on no channel path
%                   (hfw_link's frameStart.miss; a start on the delayed
%                   path is no miss)
%     SNRdB, EbNodB the point on the other axes
%     signalSeconds simulated signal (channel time base)
%     decodedBits, decodedErrors, decodedEvents
%                   data bits compared, bit errors, error events (hfw_link's
%                   decoded.events)
%     decodedBer, decodedBerLow, decodedBerHigh
%                   decoded bit error rate and its 95% interval: the exact
%                   Poisson interval of the error events (errors come in
%                   bursts) times the errors per event; with no error the
%                   upper end is 3.689 one-bit events over the bits; on a
%                   fading condition widened as berLow/berHigh across links
%     blocks, blockErrors, bler, blerLow, blerHigh
%                   code blocks, blocks with any error, their rate and its
%                   interval (the rule of berLow/berHigh)
%     seconds       time spent on the point's links (not written to the CSV file,
%                   which depends only on the options: its columns are those
%                   of hfwsim's)
%   INFO: the options used and the link configuration (a struct).
%
%   A stop rule that no point can meet (minSeconds beyond maxLinks links of
%   signal) is warned about ("hfw:sweep:stopRule"); its points stop at
%   maxLinks. The CSV file is checked before the first link runs and gets
%   each point's row as soon as the point finishes, so a stopped sweep keeps
%   what it did; at the end the rows are put in point order.
%
%   Errors: "hfw:sweep:badOption" for a bad option or a name that is neither
%   an option nor a configuration field; "hfw:link:badConfig"
%   for a bad link configuration field (checked for every point before the
%   first link runs); "hfw:sweep:cannotWrite" for a CSV file that cannot be
%   written (before the first link runs).
%
%   Example:
%     res = hfw_ber_sweep('channels', {'awgn', 'ruim'}, 'EsNodB', 0:2:8, ...
%                         'maxLinks', 5, 'png', 'ber.png', 'csv', 'ber.csv');
%     semilogy(res.EsNodB, res.ber, 'o');
%
%   See also hfw_link, hfw_config, hfw_plot_ber.

opt = struct('channels', {{'awgn'}}, 'EsNodB', 0:2:10, 'SNRdB', [], 'EbNodB', [], ...
  'targetErrors', 100, 'maxLinks', 50, 'minLinks', [], 'minSeconds', 0, 'seed', 1, 'csv', '', ...
  'png', '', 'progress', true, 'workers', 0);
[opt, linkArgs, axis] = parse_options(opt, varargin);

% The plan of hfwSweep: the link fields, the points on their axis, the stop
% rule (a fading point runs 20 links at least unless minLinks says otherwise).
plan = struct(linkArgs{:});
plan.channels = opt.channels;
plan.(axis) = opt.(axis);
plan.links = opt.maxLinks;
plan.targetErrors = opt.targetErrors;
plan.minSeconds = opt.minSeconds;
if isempty(opt.minLinks)
  plan.minLinks = 1;
  plan.fadingMinLinks = 20;
else
  plan.minLinks = opt.minLinks;
end
plan.seed = opt.seed;
plan.threads = max(1, opt.workers);
if ~isempty(opt.csv)
  folder = fileparts(opt.csv);
  if ~isempty(folder) && ~exist(folder, 'dir')
    mkdir(folder);
  end
end
plan.csv = opt.csv;
plan.progress = double(logical(opt.progress));
% The configuration of the first channel's links (checked natively again
% with every point's by hfwSweep, before any link runs).
cfg = hfw_config(linkArgs{:}, 'channel', opt.channels{1});
for c = 1:numel(opt.channels)
  hfw_receiver_note(hfw_config(linkArgs{:}, 'channel', opt.channels{c}));
end
if opt.progress
  fprintf('receiver %s, modointer %s, codLength %g\n', cfg.receiver, cfg.modointer, cfg.codLength);
end
res = hfwSweep(plan);
for k = 1:numel(res.warnings)
  warning('hfw:sweep:stopRule', '%s', res.warnings{k});
end
res = rmfield(res, 'warnings');
opt.channels = unique(res.channel, 'stable')';   % English condition names become the originals
info = struct('options', opt, 'config', cfg);

if ~isempty(opt.png)
  hfw_plot_ber(res, opt.png, 'config', cfg);
end
end

% -------------------------------------------------------------------------
function [opt, rest, axis] = parse_options(opt, args)
if mod(numel(args), 2) ~= 0
  error('hfw:sweep:badOption', 'hfw_ber_sweep: options must come in name/value pairs');
end
rest = {};
for k = 1:2:numel(args)
  name = args{k};
  if isa(name, 'string'), name = char(name); end
  if ~ischar(name)
    error('hfw:sweep:badOption', 'hfw_ber_sweep: argument %d must be an option name', k);
  end
  if any(strcmp(name, {'channel', 'channelSeed'}))
    error('hfw:sweep:badOption', ...
      'hfw_ber_sweep: ''%s'' is set by the sweep; use ''channels'' (and ''seed'' for the base seed)', name);
  end
  if isfield(opt, name)
    opt.(name) = args{k + 1};
  elseif any(strcmp(name, fieldnames(hfw_config())))
    rest(end + 1:end + 2) = args(k:k + 1); %#ok<AGROW>
  else
    options = fieldnames(opt)';
    t = hfw_config_fields();
    fields = {t.fields(~[t.fields.sweepSets]).name};   % the sweep sets the others per link
    hit = [options(strcmpi(name, options)), fields(strcmpi(name, fields))];
    if ~isempty(hit)
      error('hfw:sweep:badOption', ...
        'hfw_ber_sweep: unknown option ''%s'' (names are case-sensitive: did you mean ''%s''?)', name, hit{1});
    end
    error('hfw:sweep:badOption', ...
      ['hfw_ber_sweep: unknown option ''%s''; the sweep''s options are %s, and any link ' ...
       'configuration field (%s) is applied to every link'], ...
      name, strjoin(options, ', '), strjoin(fields, ', '));
  end
end
if ischar(opt.channels) || isa(opt.channels, 'string')
  opt.channels = cellstr(opt.channels);
end
if ~iscellstr(opt.channels) || isempty(opt.channels)
  error('hfw:sweep:badOption', 'hfw_ber_sweep: ''channels'' must be a non-empty cell array of channel names');
end
opt.channels = opt.channels(:)';
% The axis is the one named (an empty vector on it is refused, not taken
% for the default Es/N0 points).
names = args(1:2:end);
names = names(cellfun(@ischar, names));
given = intersect({'EsNodB', 'SNRdB', 'EbNodB'}, names);
if numel(given) > 1
  error('hfw:sweep:badOption', 'hfw_ber_sweep: give the points on one axis: EsNodB, SNRdB or EbNodB');
end
axis = 'EsNodB';
if ~isempty(given)
  axis = given{1};
end
v = opt.(axis);
if ~isnumeric(v) || ~isreal(v) || isempty(v) || ~all(isfinite(v))
  error('hfw:sweep:badOption', 'hfw_ber_sweep: ''%s'' must be a non-empty real vector', axis);
end
opt.(axis) = double(v(:)');
v = opt.minSeconds;
if ~isnumeric(v) || ~isscalar(v) || ~(v >= 0 && isfinite(v))
  error('hfw:sweep:badOption', 'hfw_ber_sweep: ''minSeconds'' must be a number >= 0');
end
counts = {'targetErrors', 'maxLinks', 'minLinks', 'workers'};
for k = 1:numel(counts)
  v = opt.(counts{k});
  if strcmp(counts{k}, 'minLinks') && isempty(v)
    continue;   % by channel, see the help
  end
  if ~isnumeric(v) || ~isscalar(v) || ~(v == floor(v) && v >= 0)
    error('hfw:sweep:badOption', 'hfw_ber_sweep: ''%s'' must be a whole number >= 0', counts{k});
  end
end
if opt.maxLinks < 1 || (~isempty(opt.minLinks) && opt.minLinks > opt.maxLinks)
  error('hfw:sweep:badOption', 'hfw_ber_sweep: need 1 <= maxLinks and minLinks <= maxLinks');
end
v = opt.seed;
if ~isnumeric(v) || ~isscalar(v) || ~(v == floor(v) && v >= 0 && v < 2^32)
  error('hfw:sweep:badOption', 'hfw_ber_sweep: ''seed'' must be a whole number, 0 <= seed < 2^32');
end
end
