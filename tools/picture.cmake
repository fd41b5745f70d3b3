# Our own title picture, and the show's picture display on its own.

# The generator of assets/picture.gif. Contraction into fused multiply-adds
# stays off so every build renders the same bytes.
add_executable(gen-picture ${CMAKE_CURRENT_LIST_DIR}/gen_picture.cpp)
target_link_libraries(gen-picture PRIVATE zorvex_content)
target_compile_options(gen-picture PRIVATE -ffp-contract=off)

# `cmake --build . --target regenerate-picture` writes assets/picture.gif anew.
add_custom_target(regenerate-picture
  COMMAND gen-picture ${PROJECT_SOURCE_DIR}/assets/picture.gif
  DEPENDS gen-picture
  COMMENT "Rendering assets/picture.gif")

# zorvex-gif FILE.gif OUT.page: the picture display on a stand-in PC.
add_executable(zorvex-gif ${CMAKE_CURRENT_LIST_DIR}/zorvex_gif.cpp)
target_link_libraries(zorvex-gif PRIVATE zorvex_picture zorvex_container zorvex_files)
target_compile_definitions(zorvex-gif PRIVATE ZORVEX_VERSION="${PROJECT_VERSION}")
set_target_properties(zorvex-gif PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
