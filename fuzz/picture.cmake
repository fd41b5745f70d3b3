# The picture decoder under libFuzzer (a clang build with ZORVEX_FUZZ=ON;
# `make fuzz` configures and runs every target).
zorvex_fuzz(gif_fuzz SOURCES gif_fuzz.cpp LIBS zorvex_picture SEEDS gif_fuzz_seeds.cpp)
