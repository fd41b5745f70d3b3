# The window under Xvfb, 20 s: CPU share and pacing (not built by default).
add_custom_target(window_bench
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/window_bench.sh ${PROJECT_BINARY_DIR} 20 default no-realtime gpu
  DEPENDS zorvex-image
  USES_TERMINAL)

# The window's per-frame drawing of the scroller's frames (run from anywhere).
find_package(benchmark REQUIRED)
add_executable(window_scaler_bench ${CMAKE_CURRENT_LIST_DIR}/window_scaler_bench.cpp)
target_link_libraries(window_scaler_bench PRIVATE zorvex_host zorvex_container zorvex_reference_scaler benchmark::benchmark)
target_compile_definitions(window_scaler_bench PRIVATE ZORVEX_BINARY_DIR="${PROJECT_BINARY_DIR}")

# Start-up, memory, threads and CPU of the window under Xvfb, and a headless
# run of 1,000 frames; beside another build's figures when
# ZORVEX_BENCH_OLD_BUILD names its build folder (not built by default).
set(ZORVEX_BENCH_OLD_BUILD "" CACHE PATH "A build folder to compare the window benchmark with")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_target(window_cost_bench
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/window_bench.py
    $<$<BOOL:${ZORVEX_BENCH_OLD_BUILD}>:--old=${ZORVEX_BENCH_OLD_BUILD}> ${PROJECT_BINARY_DIR}
  DEPENDS zorvex-container
  USES_TERMINAL)
