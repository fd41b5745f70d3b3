# The tune's rendering speed, alone and with the whole show.
find_package(benchmark REQUIRED)
add_executable(tune_bench ${CMAKE_CURRENT_LIST_DIR}/tune_bench.cpp)
target_link_libraries(tune_bench PRIVATE zorvex_headless zorvex_container benchmark::benchmark)
target_compile_definitions(tune_bench PRIVATE ZORVEX_BINARY_DIR="${PROJECT_BINARY_DIR}"
  ZORVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
