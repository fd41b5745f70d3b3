# Recording the whole show, the previous settings beside the current ones.
find_package(benchmark REQUIRED)
add_executable(record_bench ${CMAKE_CURRENT_LIST_DIR}/record_bench.cpp)
target_link_libraries(record_bench PRIVATE zorvex_record zorvex_container zorvex_reference_scaler benchmark::benchmark)
target_compile_definitions(record_bench PRIVATE ZORVEX_BINARY_DIR="${PROJECT_BINARY_DIR}"
  ZORVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
