# Our own picture and text, and the packer.
find_package(GIF REQUIRED)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)

zorvex_test(content_text_tests
  SOURCES content_text_test.cpp
  LIBS zorvex_pack)
zorvex_test(content_picture_tests
  SOURCES content_picture_test.cpp
  LIBS zorvex_pack GIF::GIF PkgConfig::STB)
add_dependencies(content_picture_tests gen-picture)
