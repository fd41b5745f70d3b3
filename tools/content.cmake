# Our own title picture and the packer for anyone's intro.
find_package(GIF REQUIRED)

add_library(zorvex_reader_gif STATIC ${CMAKE_CURRENT_LIST_DIR}/reader-gif.cpp)
target_include_directories(zorvex_reader_gif PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zorvex_reader_gif PUBLIC GIF::GIF)

# The generator of assets/picture.gif. Contraction into fused multiply-adds
# stays off so every build renders the same bytes.
add_executable(gen-picture ${CMAKE_CURRENT_LIST_DIR}/gen-picture.cpp)
target_link_libraries(gen-picture PRIVATE zorvex_reader_gif)
target_compile_options(gen-picture PRIVATE -ffp-contract=off)

# `cmake --build . --target regenerate-picture` writes assets/picture.gif anew.
add_custom_target(regenerate-picture
  COMMAND gen-picture ${PROJECT_SOURCE_DIR}/assets/picture.gif
  DEPENDS gen-picture
  COMMENT "Rendering assets/picture.gif")

# Whole-file reads of regular files with a limit, for every tool and host
# that reads a file a user names.
add_library(zorvex_bounded_read STATIC ${CMAKE_CURRENT_LIST_DIR}/bounded_read.cpp)
target_include_directories(zorvex_bounded_read PUBLIC ${PROJECT_SOURCE_DIR})

# The packer's picture reader: each format through its own library.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
pkg_check_modules(EXIF REQUIRED IMPORTED_TARGET libexif)
pkg_check_modules(TIFF4 REQUIRED IMPORTED_TARGET libtiff-4)
add_library(zorvex_picture_read STATIC
  ${CMAKE_CURRENT_LIST_DIR}/picture_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_read_gif.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_read_jpeg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_read_png.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_read_tiff.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_read_webp.cpp)
target_include_directories(zorvex_picture_read PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zorvex_picture_read PRIVATE GIF::GIF PNG::PNG JPEG::JPEG PkgConfig::WEBP PkgConfig::EXIF PkgConfig::TIFF4)

# The content side of zorvex-pack: text to code page 437, pictures to the
# reader's layout. Of stb only the resampler is used: it reads no file.
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(IMAGEQUANT REQUIRED IMPORTED_TARGET imagequant)
add_library(zorvex_pack STATIC ${CMAKE_CURRENT_LIST_DIR}/pack.cpp)
target_link_libraries(zorvex_pack PUBLIC zorvex_reader_gif zorvex_container zorvex_platform zorvex_picture_read
  PRIVATE PkgConfig::STB PkgConfig::IMAGEQUANT)

# zorvex-pack: an intro of your own from zorvex.exe, your picture and text.
add_executable(zorvex-pack ${CMAKE_CURRENT_LIST_DIR}/zorvex-pack.cpp)
target_link_libraries(zorvex-pack PRIVATE zorvex_pack zorvex_bounded_read zorvex_files)
set_target_properties(zorvex-pack PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
