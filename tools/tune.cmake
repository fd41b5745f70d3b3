# Our own tunes: the generator of assets/tunes/ (three short modules).
# Everything in it is whole-number arithmetic, so every build writes the
# same bytes.
add_executable(gen-tune ${CMAKE_CURRENT_LIST_DIR}/gen_tune.cpp)

# `cmake --build . --target regenerate-tunes` writes assets/tunes/ anew.
add_custom_target(regenerate-tunes
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_SOURCE_DIR}/assets/tunes
  COMMAND gen-tune ${PROJECT_SOURCE_DIR}/assets/tunes
  DEPENDS gen-tune
  COMMENT "Writing assets/tunes/")
