# Our own picture and text, and the packer.
find_package(GIF REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
pkg_check_modules(CONTENT_WEBP REQUIRED IMPORTED_TARGET libwebp libwebpmux)
pkg_check_modules(CONTENT_TIFF REQUIRED IMPORTED_TARGET libtiff-4)

# Test pictures made by each format's own library (also the seeds of the
# picture reader's fuzz target).
add_library(zorvex_content_images STATIC ${CMAKE_CURRENT_LIST_DIR}/content_images.cpp)
target_include_directories(zorvex_content_images PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(zorvex_content_images PUBLIC GIF::GIF PNG::PNG JPEG::JPEG PkgConfig::CONTENT_WEBP PkgConfig::CONTENT_TIFF)

zorvex_test(content_text_tests SOURCES content_text_test.cpp content_link_test.cpp LIBS zorvex_content)
zorvex_test(content_picture_tests
  SOURCES content_picture_test.cpp content_picture_read_test.cpp content_show_gif_test.cpp
  LIBS zorvex_picture_read zorvex_content_images)
add_dependencies(content_picture_tests gen-picture)
# The built zorvex.exe with our content, and zorvex-pack from the command
# line (each test in a temporary folder of its own).
zorvex_test(content_container_tests
  SOURCES content_container_test.cpp content_pack_test.cpp
  LIBS zorvex_content zorvex_files zorvex_content_images)
add_dependencies(content_container_tests zorvex-pack zorvex-container)
