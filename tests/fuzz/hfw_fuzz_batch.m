function hfw_fuzz_batch(seed, ncalls, statsfile)
  % One child batch: ncalls mutated calls from a fixed seed. Writes
  % "calls errors successes" to statsfile when it gets through alive.
  % Also checks that no failing hfwSender/hfwFadingSim call moved the caller's
  % generator.
  [names, makers, bounds] = hfw_fuzz_cases();
  rand('twister', seed); randn('twister', seed);
  errors = 0; ok = 0; moved = 0;
  for c = 1:ncalls
    k = randi(numel(names));
    args = makers{k}();
    nmut = randi(3);
    for j = 1:nmut
      i = randi(numel(args) + 1);
      if i > numel(args)
        % wrong argument count now and then
        if rand() < 0.5, args{end+1} = 1; elseif numel(args) > 0, args(end) = []; end
      else
        args{i} = hfw_fuzz_mutate(args{i});
      end
    end
    args = bounds{k}(args);
    twoOutputs = rand() < 0.05;
    before = rng();
    try
      if twoOutputs
        [a, b] = feval(names{k}, args{:});  %#ok too many outputs
      else
        r = feval(names{k}, args{:});  %#ok
      end
      ok++;
    catch err
      errors++;
      if isempty(err.message)
        error('hfw:fuzz:emptyMessage', '%s failed with an empty message', names{k});
      end
      after = rng();
      if ! isequal(before.State, after.State)
        moved++;
        fprintf(2, 'generator moved by failing %s: %s\n', names{k}, err.message);
      end
    end
    rng(before);  % successful calls restore too; keep the stream of mutations independent
  end
  fid = fopen(statsfile, 'w');
  fprintf(fid, '%d %d %d %d\n', ncalls, errors, ok, moved);
  fclose(fid);
end
