# The container as the show reads it, and the command line.
zorvex_fuzz(container_fuzz SOURCES container_fuzz.cpp LIBS zorvex_intro SEEDS container_fuzz_seeds.cpp
  SEED_LIBS zorvex_intro)
zorvex_fuzz(options_fuzz SOURCES options_fuzz.cpp LIBS zorvex_host SEEDS options_fuzz_seeds.cpp
  FLAGS -max_len=1024)
