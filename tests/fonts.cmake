zorvex_test(fonts_tests
  SOURCES fonts_test.cpp
  LIBS zorvex_host)
