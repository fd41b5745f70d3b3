# The scaling the real scalers are checked against (the recorder's tests and
# benchmarks use it too).
add_library(zorvex_reference_scaler STATIC ${CMAKE_CURRENT_SOURCE_DIR}/reference_scaler.cpp)
target_link_libraries(zorvex_reference_scaler PUBLIC zorvex_host)
target_include_directories(zorvex_reference_scaler PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

# The window: its pure parts as unit tests, and the real window under Xvfb.
zorvex_test(window_tests
  SOURCES window_test.cpp
  LIBS zorvex_window_core zorvex_host zorvex_reference_scaler)

# Each case starts its own Xvfb (a free display of its own), so they may run
# in parallel; they run zorvex.exe with no options in the build folder.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
foreach(case picture-resize-screenshot-key ctrl-c sigterm fullscreen-close external-close look-vga present
    no-display signals memory-limits tune)
  add_test(NAME window_e2e.${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/window_e2e.py ${case}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
  set_tests_properties(window_e2e.${case} PROPERTIES LABELS e2e TIMEOUT 180)
endforeach()
