# Input files: the bounded reader's rules; outside text as messages show it.
zorvex_test(files_input_tests SOURCES files_input_test.cpp files_quoted_test.cpp LIBS zorvex_files)
