# zyr_add_sfunction_block(<target> <name> SOURCES <files...> [LIBRARIES <libs...>]
#                         [OUTPUT_DIRECTORY <dir>])
# Builds <name>.mexa64, a block loaded like a MEX file: the block's sources and the
# S-function dispatch glue, linked against the host's MEX library, exporting only
# mexFunction and mexfilerequiredapiversion.
function(zyr_add_sfunction_block target name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIRECTORY" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/platform/simulink/sfunction_glue.cpp)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".mexa64" OUTPUT_NAME ${name})
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
  set(map ${PROJECT_SOURCE_DIR}/platform/simulink/sfunction.map)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  target_link_libraries(${target} PRIVATE zyrmex ${ARG_LIBRARIES})
endfunction()
