# The container: the build's last step packs the program image, the scroll
# text block and the picture into zorvex.exe.
find_package(GIF REQUIRED)

# GIF pictures made and read with giflib: tests, benchmarks, the provisional
# picture. The program never links it.
add_library(zorvex_gifgen STATIC ${PROJECT_SOURCE_DIR}/tests/gifgen.cpp)
target_include_directories(zorvex_gifgen PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(zorvex_gifgen PUBLIC GIF::GIF)

add_executable(build-container ${CMAKE_CURRENT_LIST_DIR}/build_container.cpp)
target_link_libraries(build-container PRIVATE zorvex_content zorvex_files)

# The content: our own text and picture once they are in assets/, until then
# provisional ones. Adding a file to assets/ configures the build anew.
set(ZORVEX_ASSETS ${PROJECT_SOURCE_DIR}/assets)
if(IS_DIRECTORY ${ZORVEX_ASSETS})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZORVEX_ASSETS})
endif()
if(EXISTS ${ZORVEX_ASSETS}/scroll.txt)
  set(ZORVEX_SCROLL_TEXT ${ZORVEX_ASSETS}/scroll.txt)
else()
  set(ZORVEX_SCROLL_TEXT ${CMAKE_CURRENT_LIST_DIR}/provisional_scroll.txt)
endif()
if(EXISTS ${ZORVEX_ASSETS}/picture.gif)
  set(ZORVEX_PICTURE ${ZORVEX_ASSETS}/picture.gif)
else()
  add_executable(provisional-gif ${CMAKE_CURRENT_LIST_DIR}/provisional_gif.cpp)
  target_link_libraries(provisional-gif PRIVATE zorvex_gifgen)
  set(ZORVEX_PICTURE ${PROJECT_BINARY_DIR}/provisional-picture.gif)
  add_custom_command(OUTPUT ${ZORVEX_PICTURE}
    COMMAND provisional-gif ${ZORVEX_PICTURE}
    DEPENDS provisional-gif
    COMMENT "Making the provisional picture")
endif()

set_property(GLOBAL PROPERTY ZORVEX_PICTURE ${ZORVEX_PICTURE})

# zorvex.exe: the linked image with its offset slot patched, the stored
# text block, the picture. zorvex-image stays the plain linked image.
set(ZORVEX_EXE ${PROJECT_BINARY_DIR}/zorvex.exe)
add_custom_command(OUTPUT ${ZORVEX_EXE}
  COMMAND build-container $<TARGET_FILE:zorvex-image> ${ZORVEX_SCROLL_TEXT} ${ZORVEX_PICTURE} ${ZORVEX_EXE}
  DEPENDS zorvex-image build-container ${ZORVEX_SCROLL_TEXT} ${ZORVEX_PICTURE}
  COMMENT "Packing zorvex.exe")
add_custom_target(zorvex-container ALL DEPENDS ${ZORVEX_EXE})
