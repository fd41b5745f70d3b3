# The recorder: its parts, and whole recordings checked with ffprobe and ffmpeg.
zorvex_test(record_tests
  SOURCES record_test.cpp
  LIBS zorvex_record zorvex_reference_scaler)
zorvex_test(record_e2e_tests
  SOURCES record_test_e2e.cpp
  LIBS zorvex_record zorvex_reference_scaler
  LABELS e2e)
