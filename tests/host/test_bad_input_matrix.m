% The bad-input matrix: every deliverable, every argument and field, every
% wrong class, complexity and shape, non-finite and oversized values. Each case
% ends in an error with an identifier (or one of the waveform's own ERRO!
% messages) whose message names the argument, or succeeds; the table of
% outcomes is written to the build tree. A real column where a complex signal
% argument is expected is that signal with zero imaginary parts (the host
% turns such complex values real by itself); in a record it stays an error.

%!test
%! tab = hfw_bad_inputs();
%! out = fullfile(getenv('HFW_REPORT_DIR'), 'bad_input_matrix.csv');
%! if isempty(getenv('HFW_REPORT_DIR')), out = [tempname() '.csv']; end
%! fid = fopen(out, 'w');
%! fprintf(fid, 'deliverable,argument,field,case,outcome,identifier\n');
%! for k = 1:rows(tab)
%!   fprintf(fid, '%s,%s,%s,%s,%s,%s\n', tab{k, 1:6});
%! end
%! fclose(fid);
%! wrongType = {'single', 'int32', 'uint8', 'logical', 'char', 'cell', 'function handle', ...
%!              'struct array', 'sparse', 'empty 0x0x2', 'matrix', 'N-d', 'real for complex', ...
%!              'complex for real', 'row for column', 'column for row', 'double', 'char matrix', ...
%!              'missing field', 'extra field', 'empty struct'};
%! counts = struct('import_error', 0, 'error', 0, 'success', 0);
%! for k = 1:rows(tab)
%!   [fn, arg, field, label, outcome, id, msg] = tab{k, :};
%!   where = sprintf('%s %s.%s [%s]: %s %s', fn, arg, field, label, id, msg);
%!   counts.(strrep(outcome, '-', '_'))++;
%!   if strcmp(label, 'real for complex') && isempty(field)
%!     assert(strcmp(outcome, 'success'), where);
%!     continue;
%!   end
%!   if strcmp(outcome, 'success')
%!     optional = strcmp(label, 'missing field') && strcmp(fn, 'hfwEqualize') && strcmp(arg, 'varReceiver');
%!     assert(optional || ! any(strcmp(label, wrongType)), where);
%!     continue;
%!   end
%!   assert(! isempty(msg), where);
%!   assert(! isempty(id) || strncmp(msg, 'ERRO!', 5), where);
%!   if strcmp(outcome, 'import-error')
%!     assert(! isempty(strfind(msg, ["'" arg "'"])), where);
%!     if ! isempty(field) && ! any(strcmp(label, {'missing field', 'extra field'}))
%!       assert(! isempty(strfind(msg, ["'" field "'"])), where);
%!     end
%!   end
%!   if any(strcmp(label, wrongType))
%!     % A value of the wrong kind never reaches the block.
%!     assert(strcmp(outcome, 'import-error'), where);
%!   end
%! end
%! % Real signals give the results of the complex ones.
%! [specs, valid] = hfw_arg_specs();
%! names = fieldnames(specs);
%! for d = 1:numel(names)
%!   args = valid.(names{d});
%!   for a = 1:numel(args)
%!     if ischar(specs.(names{d}){a}{2}) && strcmp(specs.(names{d}){a}{2}, 'ccol')
%!       x = args;
%!       x{a} = real(args{a});
%!       y = args;
%!       y{a} = complex(real(args{a}));
%!       assert(isequal(feval(names{d}, x{:}), feval(names{d}, y{:})), names{d});
%!     end
%!   end
%! end
%! % Records with their fields in another order are accepted.
%! reordered = strcmp(tab(:, 4), 'fields in another order');
%! assert(all(strcmp(tab(reordered, 5), 'success')));
%! printf('bad-input matrix: %d cases: %d import errors, %d block errors, %d successes (%s)\n', ...
%!        rows(tab), counts.import_error, counts.error, counts.success, out);
