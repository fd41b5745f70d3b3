zorvex_test(fonts_tests
  SOURCES fonts_test.cpp
  LIBS zorvex_host)
# The converter's own tests run it on the PC fonts the build uses.
target_compile_definitions(fonts_tests PRIVATE ZORVEX_PC_FONT_DIR="${ZORVEX_PC_FONT_DIR}")
add_dependencies(fonts_tests zorvex-fontconv)
