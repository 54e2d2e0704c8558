# Builds the fixture of three layers (cmake -P, -DFIXTURE -DWORK -DCXX): the bottom layer links,
# and the one that calls a later layer fails to link, naming the function.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${FIXTURE}" -B "${WORK}" -G Ninja
    "-DCMAKE_CXX_COMPILER=${CXX}" "-DTRESSOM_CMAKE_DIR=${CMAKE_CURRENT_LIST_DIR}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the fixture did not configure:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK}" --target check_base
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the bottom layer did not link:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK}" --target check_low
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "a layer calling a later layer linked")
endif()
if(NOT output MATCHES "undefined (reference|symbol).*top")
  message(FATAL_ERROR "the layer failed for another reason:\n${output}")
endif()
file(REMOVE_RECURSE "${WORK}")
message("a call to a later layer fails to link")
