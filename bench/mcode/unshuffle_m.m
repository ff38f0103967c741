function r = unshuffle_m(bits, milstd)
% Undo the interleaving: scatter every block through the table.
m = milstd;
B = reshape(bits, m.interLength, []);
out = zeros(numel(m.interTable), numel(bits) / numel(m.interTable));
out(m.interTable, :) = B;
r = struct('out', out(:));
end
