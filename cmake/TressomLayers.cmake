# Layers: one library per folder, bottom first. A layer links only the layers before it.
#
# As shared libraries (the default) each layer is linked with --no-undefined against the layers
# before it alone, so a call to a later layer fails the build at no extra cost. Static archives
# (the fuzz build, whose sanitizer runtime lives in the executables) cannot see such a call.
#
# tressom_add_layers(PREFIX <prefix> ROOT <folder> LAYERS <name>... [LIBS <lib>...] [SKIP <file>...] [STATIC])
# Makes <prefix>_<name> from <folder>/<name>/**.cpp but the SKIP files, skipping folders without sources, and sets
# <prefix>_LAYER_TARGETS in the caller to the targets made, bottom first. Every layer links LIBS;
# libraries only one layer needs are named in the caller's TRESSOM_LAYER_LIBS_<name>.
function(tressom_add_layers)
  cmake_parse_arguments(ARG "STATIC" "PREFIX;ROOT" "LAYERS;LIBS;SKIP" ${ARGN})
  set(kind SHARED)
  if(ARG_STATIC)
    set(kind STATIC)
  endif()
  set(below "")
  set(made "")
  foreach(layer ${ARG_LAYERS})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_ROOT}/${layer}/*.cpp")
    if(ARG_SKIP)
      list(REMOVE_ITEM sources ${ARG_SKIP})
    endif()
    if(NOT sources)
      continue()
    endif()
    set(target ${ARG_PREFIX}_${layer})
    add_library(${target} ${kind} ${sources})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_include_directories(${target} PUBLIC "${ARG_ROOT}")
    target_link_libraries(${target} PUBLIC ${below} ${ARG_LIBS} ${TRESSOM_LAYER_LIBS_${layer}})
    if(kind STREQUAL "SHARED")
      target_link_options(${target} PRIVATE "LINKER:--no-undefined")
      # Calls inside a layer stay direct, as in an archive.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -fno-semantic-interposition)
      endif()
    endif()
    list(PREPEND below ${target})
    list(APPEND made ${target})
  endforeach()
  set(${ARG_PREFIX}_LAYER_TARGETS ${made} PARENT_SCOPE)
endfunction()
