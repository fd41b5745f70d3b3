zorvex_test(graphics_show_tests
  SOURCES graphics_rects_test.cpp graphics_font_test.cpp
  LIBS zorvex_graphics)
zorvex_test(show_unit_tests
  SOURCES show_wave_test.cpp show_stars_test.cpp show_scrolltext_test.cpp show_scroller_test.cpp
  LIBS zorvex_intro)
zorvex_test(show_scenario_tests
  SOURCES show_scenario_test.cpp
  LIBS zorvex_headless zorvex_container)
# zorvex.exe from the command line: memory limits, and what every program
# takes before its main (through a preloaded probe).
add_library(before_main_probe MODULE before_main_probe.c)
target_link_libraries(before_main_probe PRIVATE ${CMAKE_DL_LIBS})
zorvex_test(zorvex_command_tests SOURCES zorvex_command_test.cpp LABELS e2e)
add_dependencies(zorvex_command_tests before_main_probe zorvex-container zorvex-pack zorvex-gif)
