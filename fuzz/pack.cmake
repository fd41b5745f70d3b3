# The packer's picture reader and text conversion, seeded by
# pack_fuzz_seeds (pictures of every format the reader takes, a few texts).
add_executable(pack_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/pack_fuzz_seeds.cpp)
target_link_libraries(pack_fuzz_seeds PRIVATE zorvex_content_images)
zorvex_fuzz(picture_read_fuzz SOURCES picture_read_fuzz.cpp LIBS zorvex_picture_read
  SEED_COMMAND pack_fuzz_seeds pictures {})
zorvex_fuzz(pack_text_fuzz SOURCES pack_text_fuzz.cpp LIBS zorvex_content
  SEED_COMMAND pack_fuzz_seeds texts {})
