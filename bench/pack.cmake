# The packer's picture reader: a PNG bomb next to real pictures.
find_package(benchmark REQUIRED)
add_executable(pack_bench ${CMAKE_CURRENT_LIST_DIR}/pack_bench.cpp)
target_link_libraries(pack_bench PRIVATE zorvex_picture_read zorvex_content_images benchmark::benchmark)
target_compile_definitions(pack_bench PRIVATE ZORVEX_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(pack_bench zorvex-pack zorvex-container)
