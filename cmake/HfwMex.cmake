# Builds one MEX file per adapter, src/<folder>/hfwName.mex.cpp beside its block
# (the name before ".mex.cpp" is the deliverable's name). Each deliverable links
# the static core and gateway and exports only mexFunction,
# emlrtMexFcnProperties and its entry functions.
file(GLOB HFW_GATEWAY_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/gateway/*.cpp)
file(GLOB HFW_ADAPTERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*/hfw*.mex.cpp)
set(HFW_MEX_DIR ${CMAKE_BINARY_DIR}/mex)
set(HFW_DELIVERABLES "")
# hfw_mex builds every MEX file and nothing else (what the demo needs).
add_custom_target(hfw_mex)

if(HFW_HOST STREQUAL "Octave")
  find_program(MKOCTFILE NAMES mkoctfile REQUIRED)
  find_program(OCTAVE_CLI NAMES octave-cli REQUIRED)
  foreach(var OCTINCLUDEDIR OCTLIBDIR)
    execute_process(COMMAND ${MKOCTFILE} -p ${var} OUTPUT_VARIABLE _v OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE _status)
    if(NOT _status EQUAL 0 OR _v STREQUAL "")
      message(FATAL_ERROR "'${MKOCTFILE} -p ${var}' gave no folder (status ${_status}): "
                          "give MKOCTFILE as the path of Octave's mkoctfile")
    endif()
    set(OCTAVE_${var} ${_v})
  endforeach()
  add_library(hfw_gateway STATIC ${HFW_GATEWAY_SOURCES})
  target_include_directories(hfw_gateway PUBLIC ${OCTAVE_OCTINCLUDEDIR} ${OCTAVE_OCTINCLUDEDIR}/..)
  target_compile_definitions(hfw_gateway PUBLIC HFW_HOST_OCTAVE=1)
  target_link_libraries(hfw_gateway PUBLIC hfw_blocks)
  foreach(src ${HFW_ADAPTERS})
    get_filename_component(name ${src} NAME_WE)
    add_library(${name} MODULE ${src})
    target_link_libraries(${name} PRIVATE hfw_gateway hfw_chain)
    target_link_directories(${name} PRIVATE ${OCTAVE_OCTLIBDIR})
    target_link_libraries(${name} PRIVATE octinterp octave)
    target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".mex"
      LIBRARY_OUTPUT_DIRECTORY ${HFW_MEX_DIR})
    # Octave reads the help of a MEX file from an .m file beside it.
    if(EXISTS ${CMAKE_SOURCE_DIR}/packaging/mexhelp/${name}.m)
      configure_file(${CMAKE_SOURCE_DIR}/packaging/mexhelp/${name}.m ${HFW_MEX_DIR}/${name}.m COPYONLY)
    endif()
    list(APPEND HFW_DELIVERABLES ${name})
    add_dependencies(hfw_mex ${name})
  endforeach()
elseif(HFW_HOST STREQUAL "Matlab")
  # Needs a MATLAB installation (not available on the project's build machines).
  find_package(Matlab REQUIRED COMPONENTS MX_LIBRARY MEX_COMPILER)
  add_library(hfw_gateway STATIC ${HFW_GATEWAY_SOURCES})
  target_include_directories(hfw_gateway PUBLIC ${Matlab_INCLUDE_DIRS})
  target_compile_definitions(hfw_gateway PUBLIC HFW_HOST_MATLAB=1 MATLAB_DEFAULT_RELEASE=R2017b)
  target_link_libraries(hfw_gateway PUBLIC hfw_blocks)
  foreach(src ${HFW_ADAPTERS})
    get_filename_component(name ${src} NAME_WE)
    matlab_add_mex(NAME ${name} MODULE SRC ${src} LINK_TO hfw_gateway hfw_chain R2017b)
    target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${HFW_MEX_DIR})
    list(APPEND HFW_DELIVERABLES ${name})
    add_dependencies(hfw_mex ${name})
  endforeach()
endif()

# The toolbox's copy of the link configuration's table (hfw_config_fields.m),
# written next to the MEX files, which the toolbox has on its path.
if(NOT HFW_HOST STREQUAL "None")
  add_executable(hfw_emit_config_fields ${CMAKE_SOURCE_DIR}/cli/emit_config_fields.cpp)
  target_link_libraries(hfw_emit_config_fields PRIVATE hfw_core)
  add_custom_command(OUTPUT ${HFW_MEX_DIR}/hfw_config_fields.m
    COMMAND hfw_emit_config_fields ${HFW_MEX_DIR}/hfw_config_fields.m
    DEPENDS hfw_emit_config_fields
    COMMENT "Writing hfw_config_fields.m from the link configuration's table")
  add_custom_target(hfw_config_fields ALL DEPENDS ${HFW_MEX_DIR}/hfw_config_fields.m)
  add_dependencies(hfw_mex hfw_config_fields)
endif()

# Every adapter exports a block with a signature row, and every row has its adapter.
set(_hfw_adapter_names "")
foreach(src ${HFW_ADAPTERS})
  get_filename_component(name ${src} NAME_WE)
  list(APPEND _hfw_adapter_names ${name})
endforeach()
list(SORT _hfw_adapter_names)
if(NOT "${_hfw_adapter_names}" STREQUAL "${HFW_BLOCKS}")
  message(FATAL_ERROR "Blocks with signature rows (${HFW_BLOCKS}) and adapters (src/*/hfw*.mex.cpp) "
                      "(${_hfw_adapter_names}) differ: each block needs both.")
endif()
