# Recording the whole show to .mp4, frames per second (run from the build folder).
find_package(benchmark REQUIRED)
add_executable(record_bench ${CMAKE_CURRENT_LIST_DIR}/record_bench.cpp)
target_link_libraries(record_bench PRIVATE zorvex_record benchmark::benchmark)
