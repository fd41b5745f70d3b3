# The fonts of the stand-in PC. Placeholder tables until the converter lands.
set(ZORVEX_FONT_SOURCES ${PROJECT_SOURCE_DIR}/platform/fonts_placeholder.cpp)
