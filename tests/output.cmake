# Output files: the one writer's rules, and every program that writes run
# against every kind of target.
zorvex_test(files_tests SOURCES files_output_test.cpp LIBS zorvex_files)

get_property(zorvex_picture_file GLOBAL PROPERTY ZORVEX_PICTURE)
zorvex_test(output_writers_tests SOURCES output_writers_test.cpp LABELS e2e)
target_compile_definitions(output_writers_tests PRIVATE ZORVEX_PICTURE_FILE="${zorvex_picture_file}")
add_dependencies(output_writers_tests zorvex-container zorvex-pack zorvex-gif)
