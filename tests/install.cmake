# The manual pages and completions against the option tables; the install
# rules into a temporary folder, the installed programs run from another,
# the desktop entry and the metainfo through their validators.
zorvex_test(manual_tests SOURCES manual_test.cpp LIBS zorvex_host zorvex_pack_options)
add_dependencies(manual_tests zorvex-manual)

add_test(NAME install_tree COMMAND ${CMAKE_CURRENT_LIST_DIR}/install_check.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}
  ${PROJECT_VERSION} ${CMAKE_INSTALL_PREFIX})
set_tests_properties(install_tree PROPERTIES LABELS e2e)
# The completions typed into a real interactive bash with bash-completion.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME completion COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/completion_check.py
  ${PROJECT_BINARY_DIR}/dist)
set_tests_properties(completion PROPERTIES LABELS e2e TIMEOUT 60)
# A prefix with blanks and quotes in it, through make install's commands
# and the desktop entry's Exec.
add_test(NAME install_prefix COMMAND ${CMAKE_CURRENT_LIST_DIR}/install_prefix_check.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(install_prefix PROPERTIES LABELS e2e TIMEOUT 60)
