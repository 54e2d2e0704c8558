# Builds the fixture of three layers (cmake -P, -DFIXTURE -DCXX) in a temporary folder: the bottom
# layer links, and the one that calls a later layer fails to link, naming the function.
set(temporary "$ENV{TMPDIR}")
if(NOT temporary)
  set(temporary "/tmp")
endif()
string(RANDOM LENGTH 12 suffix)
set(WORK "${temporary}/tressom-layer-check-${suffix}")
function(fail text)
  file(REMOVE_RECURSE "${WORK}")
  message(FATAL_ERROR "${text}")
endfunction()
execute_process(COMMAND ${CMAKE_COMMAND} -S "${FIXTURE}" -B "${WORK}" -G Ninja
    "-DCMAKE_CXX_COMPILER=${CXX}" "-DTRESSOM_CMAKE_DIR=${CMAKE_CURRENT_LIST_DIR}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("the fixture did not configure:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK}" --target check_base
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("the bottom layer did not link:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK}" --target check_low
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  fail("a layer calling a later layer linked")
endif()
if(NOT output MATCHES "undefined (reference|symbol).*top")
  fail("the layer failed for another reason:\n${output}")
endif()
file(REMOVE_RECURSE "${WORK}")
message("a call to a later layer fails to link")
