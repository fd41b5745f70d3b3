# The picture loader, the container and the picture tool.
zorvex_test(picture_unit_tests
  SOURCES picture_resource_test.cpp picture_gif_test.cpp picture_plot_test.cpp picture_lzw_test.cpp
    picture_display_test.cpp
  LIBS zorvex_picture zorvex_gifgen)
