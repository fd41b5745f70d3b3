# The window under Xvfb, 20 s: CPU share and pacing (not built by default).
add_custom_target(window_bench
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/window_bench.sh ${PROJECT_BINARY_DIR} 20 default no-realtime gpu
  DEPENDS zorvex-image
  USES_TERMINAL)

# The window's per-frame drawing of the scroller's frames (run from anywhere).
find_package(benchmark REQUIRED)
add_executable(window_scaler_bench ${CMAKE_CURRENT_LIST_DIR}/window_scaler_bench.cpp)
target_link_libraries(window_scaler_bench PRIVATE zorvex_host zorvex_container benchmark::benchmark)
target_compile_definitions(window_scaler_bench PRIVATE ZORVEX_BINARY_DIR="${PROJECT_BINARY_DIR}")
