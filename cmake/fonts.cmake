# The fonts of the stand-in PC, converted at build time from Debian's PC font
# packages (the Ultimate Oldschool PC Font Pack, CC BY-SA 4.0):
#   Px_IBM_BIOS.ttf (fonts-pc-extra): the 8x8 font of the video BIOS ROM,
#   Px_IBM_VGA9.ttf (fonts-pc): the 9x16 font of VGA text mode.
# tools/fontconv.cpp renders them with FreeType and writes
#   rom-font-8x8.bin (2048 bytes) and vga-font-8x16.bin (4096 bytes) in the
#   build folder, and generated/fonts.cpp with pc::kRomFont8x8 and
#   pc::kVgaFont8x16, which goes into zorvex_platform via ZORVEX_FONT_SOURCES.

find_package(Freetype)
if(NOT FREETYPE_FOUND)
  message(FATAL_ERROR
    "FreeType is missing, the font converter needs it: install the Debian package "
    "libfreetype-dev (./setup.sh installs everything the build needs).")
endif()

set(ZORVEX_PC_FONT_DIR /usr/share/fonts/pc CACHE PATH
  "Folder with the TrueType files of the Debian packages fonts-pc and fonts-pc-extra")
set(ZORVEX_ROM_FONT_TTF ${ZORVEX_PC_FONT_DIR}/Px_IBM_BIOS.ttf)
set(ZORVEX_VGA_FONT_TTF ${ZORVEX_PC_FONT_DIR}/Px_IBM_VGA9.ttf)
foreach(font_package IN ITEMS "ROM;fonts-pc-extra" "VGA;fonts-pc")
  list(GET font_package 0 which)
  list(GET font_package 1 package)
  if(NOT EXISTS ${ZORVEX_${which}_FONT_TTF})
    message(FATAL_ERROR
      "The font ${ZORVEX_${which}_FONT_TTF} is missing: install the Debian package "
      "${package} (./setup.sh installs everything the build needs).")
  endif()
endforeach()

add_executable(zorvex-fontconv
  ${PROJECT_SOURCE_DIR}/tools/fontconv.cpp ${PROJECT_SOURCE_DIR}/platform/cp437.cpp)
target_include_directories(zorvex-fontconv PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(zorvex-fontconv PRIVATE Freetype::Freetype)
set_target_properties(zorvex-fontconv PROPERTIES
  OUTPUT_NAME fontconv RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)

set(ZORVEX_ROM_FONT_BIN ${PROJECT_BINARY_DIR}/rom-font-8x8.bin)
set(ZORVEX_VGA_FONT_BIN ${PROJECT_BINARY_DIR}/vga-font-8x16.bin)
set(zorvex_fonts_cpp ${PROJECT_BINARY_DIR}/generated/fonts.cpp)
add_custom_command(
  OUTPUT ${ZORVEX_ROM_FONT_BIN} ${ZORVEX_VGA_FONT_BIN} ${zorvex_fonts_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated
  COMMAND zorvex-fontconv
    --rom ${ZORVEX_ROM_FONT_TTF} --rom-out ${ZORVEX_ROM_FONT_BIN}
    --vga ${ZORVEX_VGA_FONT_TTF} --vga-out ${ZORVEX_VGA_FONT_BIN}
    --cpp-out ${zorvex_fonts_cpp}
  DEPENDS zorvex-fontconv ${ZORVEX_ROM_FONT_TTF} ${ZORVEX_VGA_FONT_TTF}
  COMMENT "Converting the PC fonts (Px IBM BIOS 8x8, Px IBM VGA9 9x16)"
  VERBATIM)

# Compiled here, beside the rule that makes it; the platform library takes
# the object file.
add_library(zorvex_fonts OBJECT ${zorvex_fonts_cpp})
target_include_directories(zorvex_fonts PRIVATE ${PROJECT_SOURCE_DIR})
set(ZORVEX_FONT_SOURCES $<TARGET_OBJECTS:zorvex_fonts>)
