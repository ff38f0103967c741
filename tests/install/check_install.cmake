# Installs the build tree into a scratch prefix, then builds and runs the
# example project of docs/cpp.md (its CMakeLists.txt and main.cpp, taken from
# the page's cmake and cpp blocks) against it with find_package(hfw).
# Usage: cmake -DBUILD=<build dir> -DDOC=<docs/cpp.md> -DWORK=<scratch dir> -P check_install.cmake
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(rc)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()
foreach(f bin/hfwsim include/hfw/hfw.h include/hfw/runtime/dyn_array.h)
  if(NOT EXISTS ${WORK}/prefix/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# The page's first ```cmake block is CMakeLists.txt, its first ```cpp block main.cpp.
file(READ ${DOC} page)
foreach(pair "cmake;CMakeLists.txt" "cpp;main.cpp")
  list(GET pair 0 lang)
  list(GET pair 1 name)
  string(FIND "${page}" "```${lang}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${DOC}: no ```${lang} block")
  endif()
  string(LENGTH "```${lang}\n" skip)
  math(EXPR at "${at} + ${skip}")
  string(SUBSTRING "${page}" ${at} -1 rest)
  string(FIND "${rest}" "```" end)
  string(SUBSTRING "${rest}" 0 ${end} code)
  file(WRITE ${WORK}/example/${name} "${code}")
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/example -B ${WORK}/build -DCMAKE_PREFIX_PATH=${WORK}/prefix
                        -DCMAKE_BUILD_TYPE=Release
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc)
  message(FATAL_ERROR "configuring the example failed:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc)
  message(FATAL_ERROR "building the example failed:\n${out}")
endif()
execute_process(COMMAND ${WORK}/build/example RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
message(STATUS "${out}")
if(rc)
  message(FATAL_ERROR "the example failed (${rc})")
endif()
