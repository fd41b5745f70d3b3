# The packer's picture reader and text conversion, seeded by
# pack_fuzz_seeds (pictures of every format the reader takes, a few texts).
add_executable(pack_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/pack_fuzz_seeds.cpp)
target_link_libraries(pack_fuzz_seeds PRIVATE zorvex_content_images)
zorvex_fuzz(picture_read_fuzz SOURCES picture_read_fuzz.cpp LIBS zorvex_picture_read
  SEED_COMMAND pack_fuzz_seeds pictures {})
zorvex_fuzz(pack_text_fuzz SOURCES pack_text_fuzz.cpp LIBS zorvex_content
  SEED_COMMAND pack_fuzz_seeds texts {})
# The intro a link carries, as the player page reads it from its address.
# Values of up to 16 KB: base64url of the text block and some 11 KB of
# picture, room for every block a GIF's structure has.
zorvex_fuzz(link_fuzz SOURCES link_fuzz.cpp LIBS zorvex_container SEEDS link_fuzz_seeds.cpp
  SEED_LIBS zorvex_container FLAGS -max_len=16384)
# Its seeds are spelled by the (sanitized) library itself.
target_link_options(link_fuzz-seeds PRIVATE ${zorvex_fuzz_sanitizers})
