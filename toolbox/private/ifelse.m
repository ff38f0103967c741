function v = ifelse(c, a, b)
% IFELSE  a when c is true, b otherwise (both already evaluated).
if c
  v = a;
else
  v = b;
end
end
