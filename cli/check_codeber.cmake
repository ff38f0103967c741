# Reruns the first points of the stored ideal curves of the code and checks
# that every row comes out exactly as stored (the points are reproducible:
# each one's seeds depend only on the run's seed, K and its Eb/N0).
foreach(K 7 9)
  execute_process(COMMAND ${HFWCODEBER} --K ${K} --mode long --ebno 3:0.25:3.5 --events 100 --seed 1
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "hfwcodeber --K ${K} failed (${rc})")
  endif()
  file(READ ${CURVES}/code_awgn_long_K${K}.csv stored)
  string(REPLACE "\n" ";" rows "${out}")
  foreach(row ${rows})
    if(row MATCHES "^[0-9]")
      string(FIND "${stored}" "${row}\n" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "row not in the stored curve code_awgn_long_K${K}.csv: ${row}")
      endif()
    endif()
  endforeach()
endforeach()
