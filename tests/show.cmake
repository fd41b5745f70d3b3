zorvex_test(graphics_show_tests
  SOURCES graphics_rects_test.cpp graphics_font_test.cpp
  LIBS zorvex_graphics)
zorvex_test(show_unit_tests
  SOURCES show_wave_test.cpp show_stars_test.cpp show_scrolltext_test.cpp show_scroller_test.cpp
  LIBS zorvex_intro)
zorvex_test(show_scenario_tests
  SOURCES show_scenario_test.cpp
  LIBS zorvex_headless zorvex_container)
