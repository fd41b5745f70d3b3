# The share service's answers to whatever arrives on its port: the bytes
# are parsed as Beast parses them and answered as the service answers,
# against an in-memory SQLite store.
if(NOT ZORVEX_SHARE)
  return()
endif()
target_compile_options(zorvex_share_service PRIVATE -fsanitize=fuzzer-no-link ${zorvex_fuzz_sanitizers})
zorvex_fuzz(share_fuzz SOURCES share_fuzz.cpp LIBS zorvex_share_service SEEDS share_fuzz_seeds.cpp
  FLAGS -max_len=20000)
