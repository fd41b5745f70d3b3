# Input files: the bounded reader's rules.
zorvex_test(files_input_tests SOURCES files_input_test.cpp LIBS zorvex_files)
