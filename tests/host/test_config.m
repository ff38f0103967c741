% hfw_config over the native configuration check (hfwConfig): the table the
% build wrote (hfw_config_fields.m) carries the native defaults and, for every
% rule, configurations that break it with the message the native checks gave;
% the toolbox's argument handling must hand them on unchanged.

%!test  # the defaults, completed, are the native ones
%! t = hfw_config_fields();
%! assert(hfw_config(), t.checked);
%! assert(fieldnames(hfw_config())', {t.fields.name});

%!test  # every rule's examples get the native message, word for word
%! t = hfw_config_fields();
%! for k = 1:numel(t.rules)
%!   r = t.rules(k);
%!   for e = 1:numel(r.examples)
%!     [id, msg] = hfw_failure(@() hfw_config(r.examples{e}{:}));
%!     assert(id, 'hfw:link:badConfig');
%!     assert(msg, r.expected{e});
%!   end
%! end
%! % The same values given as a struct, and in the other order, change nothing.
%! r = t.rules(strcmp({t.rules.kind}, 'singleSuperframe'));
%! [~, msg] = hfw_failure(@() hfw_config(struct('M', 2, 'N_fixa', 1)));
%! assert(msg, r.expected{1});

%!test  # every field is checked by some rule and documented with its default
%! t = hfw_config_fields();
%! assert(all(ismember({t.fields.name}, {t.rules.field})));
%! doc = help('hfw_config');
%! for k = 1:numel(t.fields)
%!   f = t.fields(k);
%!   if ischar(f.default)
%!     shown = ['''' f.default ''''];
%!   elseif isempty(f.default)
%!     shown = '';
%!   else
%!     shown = num2str(f.default);
%!   end
%!   assert(~isempty(regexp(doc, ['\n\s+' f.name '\s+' regexptranslate('escape', shown)], 'once')), ...
%!          'hfw_config''s help does not list %s with its default %s', f.name, shown);
%! end

%!test  # feedback with the hard receiver: the native rule's message, as natively
%! [id, msg] = hfw_failure(@() hfw_config('receiver', 'hard', 'turbo', 1));
%! assert(id, 'hfw:link:badConfig');
%! assert(! isempty(strfind(msg, 'receiver ''hard''')));

%!test  # values only the toolbox can be given: the table's shared message
%! t = hfw_config_fields();
%! [id, msg] = hfw_failure(@() hfw_config('M', [1 2]));
%! assert(id, 'hfw:link:badConfig');
%! assert(msg, [sprintf(t.messages.fieldPrefix, 'M') sprintf(t.messages.notScalar, 'a 1-by-2 double')]);
%! [~, msg] = hfw_failure(@() hfw_config('EsNodB', 'x'));
%! assert(msg, [sprintf(t.messages.fieldPrefix, 'EsNodB') sprintf(t.messages.notScalar, '''x''')]);
%! c = hfw_config('M', int8(2), 'N_tlc', single(3));
%! assert(class(c.M), 'double');
%! assert(class(c.N_tlc), 'double');
