# The whole show on the headless host, and the scroller's frame.
find_package(benchmark REQUIRED)
add_executable(show_bench ${CMAKE_CURRENT_LIST_DIR}/show_bench.cpp)
target_link_libraries(show_bench PRIVATE zorvex_headless zorvex_container benchmark::benchmark)
target_compile_definitions(show_bench PRIVATE ZORVEX_BINARY_DIR="${PROJECT_BINARY_DIR}")
