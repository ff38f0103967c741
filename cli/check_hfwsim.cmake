# Checks of the hfwsim command line, run by ctest:
#   cmake -DHFWSIM=<exe> -DWORK=<dir> -DMODE=threads|mpi|bad [-DMPIEXEC=<mpirun>] -P check_hfwsim.cmake
#
# threads: a sweep on 1 and on 2 threads writes byte-identical CSV and JSON.
# mpi:     the same sweep on 2 MPI ranks (2 threads each) writes the files of the
#          single process on 1 thread.
# bad:     bad options end with status 2 and a message naming the option
#          or field.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# Two channels (one fading) at two Es/N0 points, 3 links each: 12 short links.
set(SWEEP sweep --channels awgn,ruim --esno 2:4:6 --links 3 --seed 7 --modointer ultrashort --quiet)
# A stop rule: points end on their decoded errors and seconds, in rounds.
set(ADAPTIVE sweep --channels awgn,poor --snr 1,5 --links 12 --target-errors 40 --min-seconds 0.5 --seed 3
    --receiver coherent --modointer ultrashort --quiet)

function(run_ok tag)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${tag}: exited with ${rc}\n${out}\n${err}")
  endif()
endfunction()

function(same_bytes a b)
  file(READ ${a} ca)
  file(READ ${b} cb)
  if(NOT ca STREQUAL cb)
    message(FATAL_ERROR "${a} and ${b} differ:\n--- ${a}\n${ca}\n--- ${b}\n${cb}")
  endif()
endfunction()

if(MODE STREQUAL "threads")
  foreach(t 1 2)
    run_ok(t${t} ${HFWSIM} ${SWEEP} --threads ${t} --csv ${WORK}/t${t}.csv --json ${WORK}/t${t}.json)
  endforeach()
  same_bytes(${WORK}/t1.csv ${WORK}/t2.csv)
  same_bytes(${WORK}/t1.json ${WORK}/t2.json)
  foreach(t 1 2)
    run_ok(a${t} ${HFWSIM} ${ADAPTIVE} --threads ${t} --csv ${WORK}/a${t}.csv)
  endforeach()
  same_bytes(${WORK}/a1.csv ${WORK}/a2.csv)
  # The sweep saw errors somewhere (the files are not trivially equal).
  file(READ ${WORK}/t1.csv csv)
  if(NOT csv MATCHES "\nawgn,2,3,[0-9]+,[1-9][0-9]*,")
    message(FATAL_ERROR "unexpected sweep output:\n${csv}")
  endif()
elseif(MODE STREQUAL "mpi")
  run_ok(single ${HFWSIM} ${SWEEP} --threads 1 --csv ${WORK}/single.csv --json ${WORK}/single.json)
  run_ok(ranks ${MPIEXEC} --allow-run-as-root --oversubscribe -np 2
         ${HFWSIM} ${SWEEP} --threads 2 --csv ${WORK}/ranks.csv --json ${WORK}/ranks.json)
  same_bytes(${WORK}/single.csv ${WORK}/ranks.csv)
  same_bytes(${WORK}/single.json ${WORK}/ranks.json)
  run_ok(asingle ${HFWSIM} ${ADAPTIVE} --threads 1 --csv ${WORK}/asingle.csv)
  run_ok(aranks ${MPIEXEC} --allow-run-as-root --oversubscribe -np 2 ${HFWSIM} ${ADAPTIVE} --threads 2
         --csv ${WORK}/aranks.csv)
  same_bytes(${WORK}/asingle.csv ${WORK}/aranks.csv)
elseif(MODE STREQUAL "bad")
  # The configuration's messages are pinned word for word once, over the
  # table's examples (tests/unit); here each bad command line must end with
  # status 2 and a message naming the field or option (and, for hfwsim's own
  # options, the value given): each of `names`, a list.
  function(check_bad args names)
    separate_arguments(argv UNIX_COMMAND "${args}")
    execute_process(COMMAND ${HFWSIM} ${argv} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 2)
      message(FATAL_ERROR "hfwsim ${args}: exited with ${rc}, expected 2 (a bad option)\n${err}")
    endif()
    foreach(name IN LISTS names)
      string(FIND "${err}" "${name}" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "hfwsim ${args}: message\n  ${err}\ndoes not name\n  ${name}")
      endif()
    endforeach()
  endfunction()
  check_bad("link --M 40" "field 'M'")
  check_bad("link --modointer Short" "field 'modointer'")
  check_bad("link --channel ruim --oversamplingFactor 4" "field 'oversamplingFactor'")
  check_bad("link --channel watterson-poor --oversamplingFactor 4" "field 'oversamplingFactor'")
  check_bad("link --EsNodB abc" "field 'EsNodB'")
  check_bad("link --esnodb 3" "field 'esnodb'")
  check_bad("link --M" "--M")
  check_bad("link --nframe 1e9" "field 'nframe'")
  check_bad("link stray" "'stray'")
  check_bad("sweep --links 0" "'--links';got '0'")
  check_bad("sweep --esno 0:x" "'--esno';got '0:x'")
  check_bad("sweep --channels awgn,rough" "field 'channel'")
  check_bad("sweep --EsNodB 3" "'--EsNodB';--esno")
  check_bad("sweep --snr 3 --esno 4" "--snr and --esno")
  check_bad("sweep --links 5 --min-links 6" "'min-links'")
  check_bad("sweep --min-seconds -1" "'--min-seconds';got '-1'")
  check_bad("sweep --quiet=1" "quiet")
  check_bad("threshold --axis x f.csv" "'--axis';got 'x'")
  check_bad("rx --bogus 1 f.wav" "'--bogus'")
  check_bad("tx --out x.wav --bursts 0" "'--bursts';got '0'")
  check_bad("fly" "'fly'")
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
