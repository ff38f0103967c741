function [id, msg] = hfw_failure(f)
  % Runs f and returns the identifier and message of the error it raises
  % ('<none>' and '' when it raises none). Shared by the host tests.
  id = '<none>'; msg = '';
  try
    f();
  catch err
    id = err.identifier; msg = err.message;
  end
end
