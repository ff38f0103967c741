function r = bit_recover_m(x, milstd)
% Descramble by rotation, nearest of the ideal phase points from the angle,
% demap, bits most significant first: the path of the built-in
% waveform's phase constellation (bitsToSym <= 3).
m = milstd;
a = -pi * m.scrambler / 4;
Y = reshape(x, m.dataLength, []) .* complex(cos(a), sin(a));
M = 2 ^ m.bitsToSym;
d = mod(round(angle(Y(:)) * (M / 6.283185307179586)), M);   % nearest phase point by its angle
v = m.demapper(d + 1);
bits = reshape(rem(floor(v * 2 .^ (1 - m.bitsToSym:0)), 2)', [], 1);
r = struct('DemodOutDemapIn', d, 'DemapOut', bits);
end
