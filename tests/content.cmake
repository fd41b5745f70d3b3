# Our own picture and text, and the packer.
find_package(GIF REQUIRED)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)

zorvex_test(content_text_tests
  SOURCES content_text_test.cpp
  LIBS zorvex_pack)
zorvex_test(content_picture_tests
  SOURCES content_picture_test.cpp content_images.cpp
  LIBS zorvex_pack GIF::GIF PkgConfig::STB)
add_dependencies(content_picture_tests gen-picture)
# The built zorvex.exe with our content, and zorvex-pack from the command
# line (each test in a temporary folder of its own).
zorvex_test(content_container_tests
  SOURCES content_container_test.cpp content_pack_test.cpp content_images.cpp
  LIBS zorvex_pack GIF::GIF PkgConfig::STB)
add_dependencies(content_container_tests zorvex-pack zorvex-container)
