# The web page's icon, drawn from whatever GIF a container holds, seeded by
# the decoder target's pictures.
zorvex_fuzz(page_icon_fuzz SOURCES page_icon_fuzz.cpp LIBS zorvex_content SEEDS gif_fuzz_seeds.cpp)
