# The picture decoder under libFuzzer (a clang build with ZORVEX_FUZZ=ON;
# `make fuzz` configures and runs it).
if(ZORVEX_FUZZ)
  set(zorvex_fuzz_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  foreach(lib zorvex_platform zorvex_graphics zorvex_picture)
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link ${zorvex_fuzz_sanitizers})
  endforeach()
  add_executable(gif_fuzz ${CMAKE_CURRENT_LIST_DIR}/gif_fuzz.cpp)
  target_compile_options(gif_fuzz PRIVATE -fsanitize=fuzzer ${zorvex_fuzz_sanitizers})
  target_link_options(gif_fuzz PRIVATE -fsanitize=fuzzer ${zorvex_fuzz_sanitizers})
  target_link_libraries(gif_fuzz PRIVATE zorvex_picture)

  add_executable(gif_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/gif_fuzz_seeds.cpp)
  target_link_libraries(gif_fuzz_seeds PRIVATE zorvex_gifgen)
endif()
