function [x, info] = hfw_read_signal(file, varargin)
% HFW_READ_SIGNAL  Read a signal file as complex baseband samples.
%
%   [x, info] = hfw_read_signal(file)
%   [x, info] = hfw_read_signal(file, 'name', value, ...)
%
%   FILE is a SigMF recording (.sigmf-meta, .sigmf-data or .sigmf: complex
%   32-bit floats, cf32_le) or any audio file libsndfile reads (.wav, .flac,
%   ...) holding one channel of real passband signal, which is moved down
%   to baseband from its centre frequency (the one hfw wrote in the file's
%   comment, else a quarter of its rate) and its image filtered away.
%
%   Options:
%     'rate'    the rate of X, Hz (default: a SigMF file's own, 96000 for audio)
%     'centre'  audio: the passband centre, Hz, overriding the file's
%
%   X is a complex column; INFO has fields rate (of X), samples, centre, and
%   meta: a SigMF file's meta as jsondecode reads it (empty for audio; its
%   "global" object becomes xGlobal, "core:sample_rate" core_sample_rate). The
%   file is checked and converted by the native code (`hfwsim convert`): a
%   truncated file, a meta file that disagrees with its data, an unknown
%   datatype or a rate too low for the signal is refused with a message
%   naming what is wrong.
%
%   See also HFW_WRITE_SIGNAL, HFW_RECEIVE.
  if nargin < 1
    print_usage();
  end
  if ~ischar(file) || isempty(file)
    error('hfw:signal:badArgument', 'hfw_read_signal: FILE must be a file name (char); got %s', class(file));
  end
  if mod(numel(varargin), 2) ~= 0
    error('hfw:signal:badArgument', 'hfw_read_signal: options come in name, value pairs');
  end
  args = {'convert', file};
  tmp = [tempname() '_hfw'];
  cleanup = onCleanup(@() delete_pair(tmp));
  args{end + 1} = [tmp '.sigmf-meta'];
  for k = 1:2:numel(varargin)
    name = varargin{k};
    v = varargin{k + 1};
    if ~(isnumeric(v) && isscalar(v) && isreal(v))
      error('hfw:signal:badArgument', 'hfw_read_signal: option ''%s'' must be a number', name);
    end
    switch name
      case 'rate', args = [args, {'--rate', sprintf('%.17g', v)}];
      case 'centre', args = [args, {'--in-centre', sprintf('%.17g', v)}];
      otherwise
        error('hfw:signal:badArgument', 'hfw_read_signal: unknown option ''%s''; the options are: rate, centre', ...
              name);
    end
  end
  hfw_sim_run(args);
  meta = jsondecode(fileread([tmp '.sigmf-meta']));
  fid = fopen([tmp '.sigmf-data'], 'r', 'ieee-le');
  iq = fread(fid, [2, Inf], 'single=>double');
  fclose(fid);
  x = complex(iq(1, :), iq(2, :)).';
  info = struct('rate', meta.xGlobal.core_sample_rate, 'samples', numel(x), ...
                'centre', meta.captures(1).core_frequency, 'meta', []);
  if ~isempty(regexp(file, '\.sigmf(-meta|-data)?$', 'once'))
    info.meta = jsondecode(fileread([regexprep(file, '\.sigmf(-meta|-data)?$', '') '.sigmf-meta']));
  end
end

function delete_pair(base)
  for e = {'.sigmf-meta', '.sigmf-data'}
    if exist([base e{1}], 'file'), delete([base e{1}]); end
  end
end
