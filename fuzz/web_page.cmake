# What a visitor or an editor hands the player page: its address's
# fragment and its blocks element's text. The page's own readers are
# compiled into the target with coverage (they belong to no native
# library); inputs of up to 16 KB.
set(page_readers ../host/web/url.cpp ../host/web/blocks.cpp)
zorvex_fuzz(page_address_fuzz SOURCES page_address_fuzz.cpp ${page_readers}
  LIBS zorvex_host zorvex_content SEEDS page_address_fuzz_seeds.cpp SEED_LIBS zorvex_content FLAGS -max_len=16384)
target_include_directories(page_address_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
set_source_files_properties(${page_readers} TARGET_DIRECTORY page_address_fuzz
  PROPERTIES COMPILE_OPTIONS -fsanitize=fuzzer-no-link)
target_link_options(page_address_fuzz-seeds PRIVATE ${zorvex_fuzz_sanitizers})
