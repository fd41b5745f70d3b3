# Who includes whom: the table of layers in CONTRIBUTING.md, checked on
# every source file.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME layers COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/layers_check.py ${PROJECT_SOURCE_DIR})
set_tests_properties(layers PROPERTIES LABELS unit)
add_test(NAME layers.self-test COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/layers_check.py --self-test)
set_tests_properties(layers.self-test PROPERTIES LABELS unit)
