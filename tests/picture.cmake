# The picture loader, the container and the picture tool.
zorvex_test(picture_unit_tests
  SOURCES picture_resource_test.cpp picture_gif_test.cpp picture_plot_test.cpp picture_lzw_test.cpp
    picture_display_test.cpp
  LIBS zorvex_picture zorvex_gifgen)

# zorvex-gif run as a program, on files written in a temporary folder.
zorvex_test(picture_tool_tests SOURCES picture_tool_test.cpp LIBS zorvex_gifgen)
add_dependencies(picture_tool_tests zorvex-gif)

# The container library and the built zorvex.exe; the picture in the whole
# show, run in-process from the build folder.
get_property(zorvex_picture_file GLOBAL PROPERTY ZORVEX_PICTURE)
zorvex_test(picture_container_tests SOURCES picture_container_test.cpp
  LIBS zorvex_container zorvex_files zorvex_gifgen ZLIB::ZLIB)
target_compile_definitions(picture_container_tests PRIVATE ZORVEX_PICTURE_FILE="${zorvex_picture_file}")
add_dependencies(picture_container_tests zorvex-container)
zorvex_test(picture_show_tests SOURCES picture_show_test.cpp
  LIBS zorvex_headless zorvex_container zorvex_gifgen ZLIB::ZLIB)
add_dependencies(picture_show_tests zorvex-container)

# The container's scanner, and a tune in the picture read by everything
# that read containers before tunes (the show's loader among them).
zorvex_test(container_tune_tests SOURCES container_tune_test.cpp
  LIBS zorvex_host zorvex_container zorvex_files zorvex_gifgen)
add_dependencies(container_tune_tests zorvex-pack)
