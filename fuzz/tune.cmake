# The tune: libxmp's loaders and player over any bytes, as the packer and
# every host take a module, seeded with our own tunes whole and cut. The
# library is compiled from Debian's source here (the full library's player
# with the tune's four formats, as the WebAssembly build has it), so the
# fuzzer sees inside it and the sanitizers watch it.
add_executable(tune_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/tune_fuzz_seeds.cpp)
zorvex_fuzz(tune_fuzz SOURCES tune_fuzz.cpp LIBS zorvex_host SEED_COMMAND tune_fuzz_seeds ${PROJECT_SOURCE_DIR} {}
  FLAGS -max_len=8192)
get_target_property(xmp_type zorvex_xmp_lib TYPE)
if(xmp_type STREQUAL STATIC_LIBRARY)
  # libxmp 4.5.0 is not free of undefined behaviour on damaged songs: its
  # mixer shifts negative samples left, volumes and periods overflow their
  # ints, a tempo of 0 makes tick times infinite, a tone portamento may
  # read the entry before an instrument's note map (inside the instrument).
  # Each is the same on x86 and in WebAssembly (which converts a double
  # beyond an int to INT_MIN as x86 does; the equality test's hashes agree
  # on such songs), and Debian's library has them too. What is fuzzed for
  # in it is a fault of memory (AddressSanitizer) or a hang; our own code
  # keeps every check.
  target_compile_options(zorvex_xmp_lib PRIVATE -fsanitize=fuzzer-no-link ${zorvex_fuzz_sanitizers}
    -fno-sanitize=undefined)
  # Comparison tracing stays with the loaders, which look for magic values;
  # the byte readers compare positions with the end on every byte, the
  # song's scan and the player only the song's own numbers, row by row:
  # they took most of the time.
  get_target_property(xmp_sources zorvex_xmp_lib SOURCES)
  list(FILTER xmp_sources INCLUDE REGEX "/src/(scan|player|effects|read_event|virtual|mixer|mix_all|lfo|period|filter|hio|memio|dataio)\\.c$")
  set_source_files_properties(${xmp_sources} DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
endif()
