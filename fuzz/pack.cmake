# The packer's picture reader and text conversion under libFuzzer (a clang
# build with ZORVEX_FUZZ=ON; `make fuzz` configures and runs them, seeded by
# pack_fuzz_seeds).
if(ZORVEX_FUZZ)
  set(zorvex_pack_fuzz_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  foreach(lib zorvex_picture_read zorvex_pack)
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link ${zorvex_pack_fuzz_sanitizers})
  endforeach()
  foreach(target picture_read_fuzz pack_text_fuzz)
    add_executable(${target} ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer ${zorvex_pack_fuzz_sanitizers})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer ${zorvex_pack_fuzz_sanitizers})
    target_link_libraries(${target} PRIVATE zorvex_pack zorvex_picture_read)
  endforeach()

  add_executable(pack_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/pack_fuzz_seeds.cpp)
  target_link_libraries(pack_fuzz_seeds PRIVATE zorvex_content_images)
endif()
