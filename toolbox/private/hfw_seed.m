function s = hfw_seed(varargin)
% Seed for one draw of a sweep, derived from a key (its parts are joined
% with '/'). A point's seeds depend only on the base seed, the channel, the
% Es/N0 value and the link number, never on which other points the sweep
% holds, so a point can be rerun alone and gives the same result.
key = double(strjoin(varargin, '/'));
s = 0;
for c = key
  s = mod(s * 131 + c, 4294967291);   % the largest prime below 2^32
end
end
