# tressom_add_test_suites(<target> [PREFIX <prefix>] [ENVIRONMENT <var=value>...])
# Registers one ctest per GoogleTest suite of <target> (Suite.* in one process), found after each
# build of the program as gtest_discover_tests finds single tests. A test program's start costs
# a tenth of a second of processor time, which one process per test paid some two thousand times.
# The suites pass as a whole program does too; a test that needs a process of its own says so by
# spawning one.
function(tressom_add_test_suites target)
  cmake_parse_arguments(ARG "" "PREFIX" "ENVIRONMENT" ${ARGN})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS "${base}.cmake"
    COMMAND "${CMAKE_COMMAND}" -D "PROGRAM=$<TARGET_FILE:${target}>" -D "OUT=${base}.cmake"
      -D "PREFIX=${ARG_PREFIX}" -D "ENVIRONMENT=${ARG_ENVIRONMENT}"
      -P "${CMAKE_SOURCE_DIR}/cmake/TressomTestSuitesList.cmake"
    VERBATIM)
  file(WRITE "${base}_include.cmake"
    "if(EXISTS \"${base}.cmake\")\n  include(\"${base}.cmake\")\nelse()\n  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
