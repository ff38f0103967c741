function info = hfw_write_signal(file, varargin)
% HFW_WRITE_SIGNAL  Write a signal file: samples of your own, or bursts of the waveform.
%
%   info = hfw_write_signal(file, x, rate)             complex baseband samples X at RATE Hz
%   info = hfw_write_signal(file, x, rate, 'name', value, ...)
%   info = hfw_write_signal(file, cfg)                 bursts from a link configuration
%   info = hfw_write_signal(file, cfg, 'name', value, ...)
%
%   FILE ending .sigmf-meta (or .sigmf-data, .sigmf) is written as SigMF:
%   complex 32-bit floats (cf32_le) and a JSON meta file. Any other name
%   (.wav, .flac, ...) holds a real passband signal: the baseband moved up to
%   a centre frequency, as a sound card plays it into a radio. A
%   19200-symbol/s signal is 25920 Hz wide, so an audio file needs a rate
%   above 51840 Hz (the default is 96000 Hz, centred on 24000 Hz).
%
%   Options (both forms):
%     'rate'          the file's sample rate, Hz (SigMF: the samples' own; audio: 96000)
%     'centre'        SigMF: the centre frequency recorded; audio: the passband centre (rate/4)
%     'sampleFormat'  audio: 'int16' (default) or 'float'
%     'level'         audio: RMS of a unit-power signal, dB below full scale (-20)
%   With a link configuration CFG (see HFW_CONFIG; 'waveform' 5..10 chooses
%   the bursts' waveform, default 6; 'EsNodB' sets the noise over the whole
%   recording, gaps included), also:
%     'bursts'        number of bursts (1)
%     'modes'         [waveform/]interleaver mode/constraint length per burst, cycled:
%                     'short/7,long/9' or '5/short/7,10/long/9'
%     'gap'           seconds of noise before each burst and after the last: 0.5 or [A B]
%     'offset'        carrier offset per burst, Hz: F or [A B] (uniform)
%
%   INFO: file, samples (in the file), rate, and what the native runner
%   printed (text). The bursts come from `hfwsim tx`, other formats than SigMF
%   through `hfwsim convert`; a failed call writes nothing.
%
%   See also HFW_READ_SIGNAL, HFW_RECEIVE.
  if nargin < 2
    print_usage();
  end
  if ~ischar(file) || isempty(file)
    error('hfw:signal:badArgument', 'hfw_write_signal: FILE must be a file name (char); got %s', class(file));
  end
  if isstruct(varargin{1})
    info = write_bursts(file, varargin{1}, varargin(2:end));
    return;
  end
  if nargin < 3
    error('hfw:signal:badArgument', 'hfw_write_signal: give the samples'' RATE in Hz after X');
  end
  x = varargin{1};
  rate = varargin{2};
  if ~isnumeric(x) || ~isvector(x) && ~isempty(x)
    error('hfw:signal:badArgument', 'hfw_write_signal: X must be a numeric vector of samples; got a %s %s', ...
          mat2str(size(x)), class(x));
  end
  if ~(isnumeric(rate) && isscalar(rate) && isreal(rate) && rate > 0 && isfinite(rate))
    error('hfw:signal:badArgument', 'hfw_write_signal: RATE must be a positive number of Hz');
  end
  opts = options(varargin(3:end), {'rate', 'centre', 'sampleFormat', 'level'});
  centre = 0;
  if isfield(opts, 'centre'), centre = opts.centre; end
  sigmf = is_sigmf(file);
  if sigmf && ~isfield(opts, 'rate') && ~isfield(opts, 'sampleFormat')
    base = sigmf_base(file);
    write_sigmf(base, x(:), rate, centre);
    info = struct('file', [base '.sigmf-meta'], 'samples', numel(x), 'rate', rate, 'text', '');
    return;
  end
  % Anything else: a SigMF pair first, then the native conversion.
  tmp = [tempname() '_hfw'];
  cleanup = onCleanup(@() delete_pair(tmp));
  write_sigmf(tmp, x(:), rate, centre);
  args = {'convert', [tmp '.sigmf-meta'], file};
  args = [args, native_options(opts, {'rate', 'centre', 'sampleFormat', 'level'})];
  text = hfw_sim_run(args);
  info = parse_wrote(text, file);
end

function info = write_bursts(file, cfg, rest)
  opts = options(rest, {'rate', 'centre', 'sampleFormat', 'level', 'bursts', 'modes', 'gap', 'offset'});
  args = {'tx', '--out', file};
  names = fieldnames(cfg);
  for k = 1:numel(names)
    v = cfg.(names{k});
    if isempty(v), continue; end
    args = [args, {['--' names{k}], value_text(v)}];
  end
  args = [args, native_options(opts, {'rate', 'centre', 'sampleFormat', 'level', 'bursts', 'modes', 'gap', 'offset'})];
  text = hfw_sim_run(args);
  info = parse_wrote(text, file);
end

function args = native_options(opts, names)
  flags = struct('rate', '--rate', 'centre', '--centre', 'sampleFormat', '--sample-format', 'level', '--level', ...
                 'bursts', '--bursts', 'modes', '--modes', 'gap', '--gap', 'offset', '--offset');
  args = {};
  for k = 1:numel(names)
    if isfield(opts, names{k})
      args = [args, {flags.(names{k}), value_text(opts.(names{k}))}];
    end
  end
end

function t = value_text(v)
  if ischar(v)
    t = v;
  elseif isnumeric(v) && numel(v) == 2
    t = sprintf('%.17g:%.17g', v(1), v(2));
  elseif isnumeric(v) && isscalar(v)
    t = sprintf('%.17g', v);
  else
    error('hfw:signal:badArgument', 'hfw_write_signal: expected a number, a pair [A B] or text; got a %s %s', ...
          mat2str(size(v)), class(v));
  end
end

function opts = options(args, allowed)
  opts = struct();
  if mod(numel(args), 2) ~= 0
    error('hfw:signal:badArgument', 'hfw_write_signal: options come in name, value pairs');
  end
  for k = 1:2:numel(args)
    name = args{k};
    if ~ischar(name) || ~any(strcmp(name, allowed))
      error('hfw:signal:badArgument', 'hfw_write_signal: unknown option %s; the options are: %s', ...
            disp_name(name), strjoin(allowed, ', '));
    end
    opts.(name) = args{k + 1};
  end
end

function s = disp_name(n)
  if ischar(n), s = ['''' n '''']; else, s = ['of class ' class(n)]; end
end

function info = parse_wrote(text, file)
  tok = regexp(text, 'wrote [^\n]*?: (\d+) samples at ([0-9.eE+]+) Hz', 'tokens', 'once');
  info = struct('file', file, 'samples', str2double(tok{1}), 'rate', str2double(tok{2}), 'text', text);
end

function tf = is_sigmf(file)
  tf = ~isempty(regexp(file, '\.sigmf(-meta|-data)?$', 'once'));
end

function base = sigmf_base(file)
  base = regexprep(file, '\.sigmf(-meta|-data)?$', '');
end

function write_sigmf(base, x, rate, centre)
  % Data first under temporary names, then both renamed: nothing half written.
  data = [base '.sigmf-data'];
  meta = [base '.sigmf-meta'];
  iq = zeros(2, numel(x), 'single');
  iq(1, :) = real(x);
  iq(2, :) = imag(x);
  fid = fopen([data '.part'], 'w', 'ieee-le');
  if fid < 0
    error('hfw:signal:cannotWrite', 'hfw_write_signal: cannot write ''%s''', data);
  end
  n = fwrite(fid, iq, 'single');
  fclose(fid);
  if n ~= numel(iq)
    delete([data '.part']);
    error('hfw:signal:cannotWrite', 'hfw_write_signal: cannot write ''%s'' (disk full?)', data);
  end
  g = struct('core_datatype', 'cf32_le', 'core_sample_rate', rate, 'core_version', '1.0.0', ...
             'core_recorder', 'hfw', 'hfw_sample_count', numel(x));
  cap = struct('core_sample_start', 0, 'core_frequency', centre, ...
               'core_datetime', strftime('%Y-%m-%dT%H:%M:%SZ', gmtime(time())));
  txt = jsonencode(struct('global', g, 'captures', {{cap}}, 'annotations', {{}}));
  txt = regexprep(txt, '"(core|hfw)_', '"$1:');
  fid = fopen([meta '.part'], 'w');
  fputs(fid, txt);
  fclose(fid);
  movefile([data '.part'], data);
  movefile([meta '.part'], meta);
end

function delete_pair(base)
  for e = {'.sigmf-meta', '.sigmf-data'}
    if exist([base e{1}], 'file'), delete([base e{1}]); end
  end
end
