function report = hfw_receive(file, varargin)
% HFW_RECEIVE  Decode a recording: every burst found, its WID read, equalised and decoded.
%
%   report = hfw_receive(file)
%   report = hfw_receive(file, 'name', value, ...)
%
%   FILE is a SigMF recording or an audio file (see HFW_READ_SIGNAL). The
%   recording is read in pieces by the native receiver (`hfwsim rx`), so an
%   hour of signal passes in bounded memory.
%
%   Options:
%     'seed'        data seed: burst n (in the order found) is compared with the
%                   bits `hfwsim tx` / HFW_WRITE_SIGNAL made from seed + n - 1
%                   (without it, a SigMF file's own list of bursts and seeds)
%     'centre'      audio: the passband centre, Hz, overriding the file's
%     'threshold'   the preamble search's threshold, 0..1 (0.3)
%     'M', 'N_tlc', 'N_fixa', 'oversamplingFactor', 'rolloffFactor', 'pulseDelay'
%                   the preamble's shape and the receive filter (the link's defaults)
%     'demapper'    soft demapper, as the link's field: 'maxlog' (default; nearest
%                   point of each bit value) or 'exact' (sum over all points); they
%                   differ on the QAM waveforms 8 to 10 only
%
%   REPORT: file, format, sampleFormat, sampleRate, centre, samples; bursts, a
%   struct array with one element per burst: burst (1, 2, ...), start
%   (sample at L x 19200 Hz of the burst's first sample), startSeconds,
%   carrierHz, clockPpm, EsNodB and SNRdB (estimated on the probes), merdB,
%   waveform, modointer and codLength (what the WID said), frames, blocks, bits,
%   bitErrors and ber (with 'seed', or for a SigMF file that lists its bursts
%   with their seeds; else []), listedAs (the listed burst it matched; [] when
%   the file lists none, or for a burst not in the list), decoded (the data
%   bits, a column of 0 and 1); seconds: time per stage.
%
%   See also HFW_WRITE_SIGNAL, HFW_READ_SIGNAL.
  if nargin < 1
    print_usage();
  end
  if ~ischar(file) || isempty(file)
    error('hfw:signal:badArgument', 'hfw_receive: FILE must be a file name (char); got %s', class(file));
  end
  if mod(numel(varargin), 2) ~= 0
    error('hfw:signal:badArgument', 'hfw_receive: options come in name, value pairs');
  end
  allowed = {'seed', 'centre', 'threshold', 'M', 'N_tlc', 'N_fixa', 'oversamplingFactor', 'rolloffFactor', ...
             'pulseDelay', 'demapper'};
  tmp = [tempname() '_hfw'];
  cleanup = onCleanup(@() delete_files(tmp));
  args = {'rx', file, '--json', [tmp '.json'], '--bits', [tmp '.bits']};
  for k = 1:2:numel(varargin)
    name = varargin{k};
    v = varargin{k + 1};
    if ~ischar(name) || ~any(strcmp(name, allowed))
      error('hfw:signal:badArgument', 'hfw_receive: unknown option; the options are: %s', strjoin(allowed, ', '));
    end
    if strcmp(name, 'demapper')
      if ~(ischar(v) && (isrow(v) || isempty(v)))
        error('hfw:signal:badArgument', 'hfw_receive: option ''demapper'' must be a name (''maxlog'' or ''exact''); got a %s', class(v));
      end
      args = [args, {'--demapper', v}];  % hfwsim checks it by the link's rule and message
      continue;
    end
    if ~(isnumeric(v) && isscalar(v) && isreal(v))
      error('hfw:signal:badArgument', 'hfw_receive: option ''%s'' must be a real number', name);
    end
    args = [args, {['--' name], sprintf('%.17g', v)}];
  end
  hfw_sim_run(args);
  report = jsondecode(fileread([tmp '.json']));
  lines = strsplit(fileread([tmp '.bits']), "\n");
  bursts = report.bursts;
  if isempty(bursts)
    bursts = struct('burst', {}, 'decoded', {});
  end
  for k = 1:numel(bursts)
    bursts(k).decoded = double(lines{k}.' == '1');
  end
  report.bursts = bursts;
end

function delete_files(base)
  for e = {'.json', '.bits'}
    if exist([base e{1}], 'file'), delete([base e{1}]); end
  end
end
