function [profile, names] = hfw_hf_profile(channel)
% The hfwHFChannel profile a link's channel name stands for, or '' when the
% name is not one: any of the block's profiles, by name or short name
% ('itu-mid-disturbed', 'poor'), that the link does not keep for
% hfwFadingSim's conditions ('bom' ... 'muito_ruim' and their English names
% 'watterson-good' ... 'watterson-very-poor') or its own 'awgn' and 'none',
% or any profile written 'hf:<profile>' ('hf:ruim', 'hf:awgn'). NAMES: the
% names that reach the block without the prefix, in the block's order. The
% block itself is asked, so the list of profiles is written down in one
% place only.
persistent kept
if isempty(kept)
  table = hfw_config_fields();
  kept = [{table.conditions.name}, {table.conditions.english}, {'awgn', 'none', 'custom'}];
end
profile = '';
names = {};
if nargout < 2 && (~ischar(channel) || size(channel, 1) > 1 || any(strcmp(channel, kept)))
  return;   % the link's own names never need the block
end
persistent known
if isempty(known)
  try
    hfwHFChannel(complex(zeros(0, 1)), probe(''), struct('rolloffFactor', 0.35, ...
      'pulseDelay', 0, 'oversamplingFactor', 1));
  catch err
    list = regexp(err.message, 'expected one of (.*); got', 'tokens', 'once');
    if isempty(list)
      rethrow(err);   % the block is missing or broken: say so
    end
    known = regexp(list{1}, '''([^'']+)''', 'tokens');
    known = [known{:}];
  end
end
names = known(~ismember(known, kept));
if ~ischar(channel) || size(channel, 1) > 1
  return;
end
if strncmp(channel, 'hf:', 3)
  p = channel(4:end);
  if any(strcmp(p, known)) && ~strcmp(p, 'custom')
    profile = p;
  end
elseif any(strcmp(channel, names))
  profile = channel;
end
end

function v = probe(profile)
v = struct('profile', profile, 'paths', [], 'symbolRate', 19200, 'EsNodB', Inf, ...
  'frequencyOffset', 0, 'seed', 0);
end
