# The picture decoder against giflib and stb_image.
find_package(benchmark REQUIRED)
pkg_check_modules(ZORVEX_BENCH_STB REQUIRED IMPORTED_TARGET stb)
add_executable(gif_bench ${CMAKE_CURRENT_LIST_DIR}/gif_bench.cpp)
target_link_libraries(gif_bench PRIVATE zorvex_picture zorvex_gifgen benchmark::benchmark PkgConfig::ZORVEX_BENCH_STB)
