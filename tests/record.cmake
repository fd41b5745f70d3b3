# The recorder: its parts, and whole recordings checked with ffprobe and ffmpeg.
zorvex_test(record_tests
  SOURCES record_test.cpp
  LIBS zorvex_record zorvex_reference_scaler)
zorvex_test(record_e2e_tests
  SOURCES record_test_e2e.cpp
  LIBS zorvex_record zorvex_reference_scaler
  LABELS e2e
  FILTER "-Interrupted.*")
# The signal cases hold the recorder to its 0.6 s for ffmpeg to finish: run
# alone, so that other tests' load does not eat into it.
add_test(NAME record_e2e.interrupted COMMAND record_e2e_tests --gtest_filter=Interrupted.*
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
set_tests_properties(record_e2e.interrupted PROPERTIES LABELS e2e RUN_SERIAL TRUE)
