# Our own title picture.

# The generator of assets/picture.gif. Contraction into fused multiply-adds
# stays off so every build renders the same bytes.
add_executable(gen-picture ${CMAKE_CURRENT_LIST_DIR}/gen-picture.cpp)
target_link_libraries(gen-picture PRIVATE zorvex_content)
target_compile_options(gen-picture PRIVATE -ffp-contract=off)

# `cmake --build . --target regenerate-picture` writes assets/picture.gif anew.
add_custom_target(regenerate-picture
  COMMAND gen-picture ${PROJECT_SOURCE_DIR}/assets/picture.gif
  DEPENDS gen-picture
  COMMENT "Rendering assets/picture.gif")
