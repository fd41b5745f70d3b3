# The container as the show reads it, and the command line.
# Inputs of up to 4 KB: the text block and some 3.5 KB of picture, room for
# every block the decoder meets and for a whole screen of a plain picture;
# the decoder's long pictures are gif_fuzz's. Longer inputs only decode
# more pixels, a third slower per input.
zorvex_fuzz(container_fuzz SOURCES container_fuzz.cpp LIBS zorvex_intro SEEDS container_fuzz_seeds.cpp
  SEED_LIBS zorvex_intro FLAGS -max_len=4096)
zorvex_fuzz(options_fuzz SOURCES options_fuzz.cpp LIBS zorvex_host SEEDS options_fuzz_seeds.cpp
  FLAGS -max_len=1024)
