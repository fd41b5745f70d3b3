zorvex_test(tune_tests SOURCES tune_test.cpp LIBS zorvex_headless zorvex_container)
