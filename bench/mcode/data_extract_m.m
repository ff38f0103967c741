function r = data_extract_m(x, milstd)
% Strip preamble and probes by position; drop an incomplete last block.
m = milstd;
H = m.preambleLength + m.probeLength;
B = m.dataLength + m.probeLength;
S = x(H + 1:end);
S = reshape(S(1:end - mod(numel(S), B)), B, []);
r = struct('out', reshape(S(1:m.dataLength, :), [], 1));
end
