# Hostile but ordinary command lines beside plain ones: time and peak memory.
add_custom_target(limits_bench
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/limits_bench.sh ${PROJECT_BINARY_DIR}
  DEPENDS zorvex-container
  USES_TERMINAL)
