# The maker's PNG and JPEG readers: the packer's own (content/read/png.cpp,
# jpeg.cpp) with libpng, zlib, libjpeg-turbo and libexif compiled to
# WebAssembly from the Debian source packages of the versions the native
# build links (setup.sh web unpacks them into build-deps/, as it does
# libimagequant's), so that a PNG or JPEG gives the maker zorvex-pack's
# pixels, damage checks and messages. emscripten's own zlib would be a
# port fetched from the network; Debian's is the one libpng links natively.
#
# Each library is configured as Debian configures it, where that can touch
# a result: libpng with its default options (scripts/pnglibconf.h.prebuilt,
# checked against zlib 1.2.13 as the native one is); libjpeg-turbo 6b's
# interface with arithmetic coding, its SIMD left out (its accurate integer
# IDCT, upsampling and colour conversion give the C code's samples bit for
# bit); libexif without translations (and without the words that show a
# tag's value, below). Only what reading needs is linked.
set(maker_dir ${PROJECT_SOURCE_DIR}/host/web/maker)
set(readers_config ${PROJECT_BINARY_DIR}/maker-readers)
# The source of exactly the version installed for the native build, in
# the folder setup.sh names after it (the version without its epoch).
function(zorvex_deb_source var package)
  execute_process(COMMAND dpkg-query -W "-f=\${source:Package}-\${source:Version}" ${package}
    OUTPUT_VARIABLE name RESULT_VARIABLE failed ERROR_QUIET)
  string(REGEX REPLACE "-[0-9]+:" "-" name "${name}")
  if(failed OR NOT EXISTS ${ZORVEX_DEB_SOURCES}/${name}/.unpacked)
    message(FATAL_ERROR "The maker page needs the Debian source of ${package}'s installed version "
      "(${name}) in ${ZORVEX_DEB_SOURCES}: run ./setup.sh web")
  endif()
  set(${var} ${ZORVEX_DEB_SOURCES}/${name} PARENT_SCOPE)
endfunction()
zorvex_deb_source(zlib_dir zlib1g-dev)
zorvex_deb_source(png_dir libpng-dev)
zorvex_deb_source(jpeg_dir libjpeg62-turbo-dev)
zorvex_deb_source(exif_dir libexif-dev)

add_library(zorvex_maker_zlib STATIC
  ${zlib_dir}/adler32.c ${zlib_dir}/crc32.c ${zlib_dir}/inffast.c ${zlib_dir}/inflate.c ${zlib_dir}/inftrees.c
  ${zlib_dir}/zutil.c)
target_include_directories(zorvex_maker_zlib PUBLIC ${zlib_dir})

file(STRINGS ${zlib_dir}/zlib.h zlib_vernum REGEX "^#define ZLIB_VERNUM ")
string(REGEX REPLACE ".* " "" zlib_vernum "${zlib_vernum}")
file(READ ${png_dir}/scripts/pnglibconf.h.prebuilt pnglibconf)
string(REPLACE "#define PNG_ZLIB_VERNUM 0 /* unknown */" "#define PNG_ZLIB_VERNUM ${zlib_vernum}" pnglibconf
  "${pnglibconf}")
file(WRITE ${readers_config}/png/pnglibconf.h "${pnglibconf}")
add_library(zorvex_maker_png STATIC
  ${png_dir}/png.c ${png_dir}/pngerror.c ${png_dir}/pngget.c ${png_dir}/pngmem.c ${png_dir}/pngread.c
  ${png_dir}/pngrio.c ${png_dir}/pngrtran.c ${png_dir}/pngrutil.c ${png_dir}/pngset.c ${png_dir}/pngtrans.c)
target_include_directories(zorvex_maker_png PUBLIC ${png_dir} ${readers_config}/png)
target_link_libraries(zorvex_maker_png PUBLIC zorvex_maker_zlib)

# jconfig.h, jconfigint.h and jversion.h as libjpeg-turbo's own CMake
# writes them for Debian's build, for a 32-bit target.
file(STRINGS ${jpeg_dir}/CMakeLists.txt jpeg_version REGEX "^set\\((VERSION|COPYRIGHT_YEAR) ")
string(REGEX REPLACE ".*set\\(VERSION ([0-9.]+)\\).*" "\\1" VERSION "${jpeg_version}")
string(REGEX REPLACE ".*COPYRIGHT_YEAR \"([0-9-]+)\".*" "\\1" COPYRIGHT_YEAR "${jpeg_version}")
string(REGEX MATCHALL "[0-9]+" jpeg_parts "${VERSION}")
list(GET jpeg_parts 0 major)
list(GET jpeg_parts 1 minor)
list(GET jpeg_parts 2 revision)
math(EXPR LIBJPEG_TURBO_VERSION_NUMBER "${major} * 1000000 + ${minor} * 1000 + ${revision}")
set(JPEG_LIB_VERSION 62)
set(C_ARITH_CODING_SUPPORTED 1)
set(D_ARITH_CODING_SUPPORTED 1)
set(MEM_SRCDST_SUPPORTED 1)
set(WITH_SIMD 0)
set(BITS_IN_JSAMPLE 8)
set(RIGHT_SHIFT_IS_UNSIGNED 0)
set(BUILD zorvex-maker)
set(INLINE "__inline__ __attribute__((always_inline))")
set(THREAD_LOCAL "__thread")
set(CMAKE_PROJECT_NAME libjpeg-turbo)
set(SIZE_T 4)
set(HAVE_BUILTIN_CTZL 1)
set(HAVE_INTRIN_H 0)
foreach(header jconfig.h jconfigint.h jversion.h)
  configure_file(${jpeg_dir}/${header}.in ${readers_config}/jpeg/${header})
endforeach()
set(jpeg_sources jaricom.c jdapimin.c jdapistd.c jdarith.c jdatasrc.c jdcoefct.c jdcolor.c jddctmgr.c jdhuff.c
  jdicc.c jdinput.c jdmainct.c jdmarker.c jdmaster.c jdmerge.c jdphuff.c jdpostct.c jdsample.c jerror.c jidctflt.c
  jidctfst.c jidctint.c jidctred.c jquant1.c jquant2.c jutils.c jmemmgr.c jmemnobs.c jsimd_none.c jcomapi.c)
list(TRANSFORM jpeg_sources PREPEND ${jpeg_dir}/)
add_library(zorvex_maker_jpeg STATIC ${jpeg_sources})
target_include_directories(zorvex_maker_jpeg PUBLIC ${readers_config}/jpeg ${jpeg_dir})

# config.h and libexif/_stdint.h as its configure writes them.
file(WRITE ${readers_config}/exif/config.h
  "#define GETTEXT_PACKAGE \"libexif-12\"\n#define LOCALEDIR \"/usr/share/locale\"\n")
file(WRITE ${readers_config}/exif/libexif/_stdint.h "#include <stdint.h>\n")
file(GLOB_RECURSE exif_sources ${exif_dir}/libexif/*.c)
add_library(zorvex_maker_exif STATIC ${exif_sources})
target_include_directories(zorvex_maker_exif PUBLIC ${exif_dir} ${readers_config}/exif PRIVATE ${exif_dir}/libexif)
# libexif's own switch for small builds leaves out the words it shows a
# tag's value in (exif_entry_get_value's "Chunky format", "Center-weighted
# average", ...; a maker note's likewise): nothing that reads a tag uses
# them (the camera's make, which picks the maker note's reader, is copied
# as it is written), and they are 11 kB of the page, gzipped.
target_compile_definitions(zorvex_maker_exif PRIVATE NO_VERBOSE_TAG_DATA)

# The libraries are C: the web build's exception machinery has nothing to
# do in them.
foreach(t zorvex_maker_zlib zorvex_maker_png zorvex_maker_jpeg zorvex_maker_exif)
  set_target_properties(${t} PROPERTIES COMPILE_OPTIONS "-Oz;-DNDEBUG;-w")
endforeach()

# The packer's readers of the two formats, with what they share, and the
# maker's entry to them. A reader may throw std::bad_alloc, which nothing on
# the maker's side catches: the call ends and the page says there is no
# room, as for any allocation of the maker's that fails.
add_library(zorvex_maker_read OBJECT ${PROJECT_SOURCE_DIR}/content/read/read.cpp
  ${PROJECT_SOURCE_DIR}/content/read/png.cpp ${PROJECT_SOURCE_DIR}/content/read/jpeg.cpp ${maker_dir}/readers.cpp)
target_include_directories(zorvex_maker_read PUBLIC ${PROJECT_SOURCE_DIR})
set_target_properties(zorvex_maker_read PROPERTIES COMPILE_OPTIONS "-Oz;-fignore-exceptions")
target_link_libraries(zorvex_maker_read PUBLIC zorvex_maker_png zorvex_maker_jpeg zorvex_maker_exif)
target_link_libraries(zorvex-maker-wasm PRIVATE zorvex_maker_read)

# Every PNG and JPEG of a table, in Debian's chromium and in firefox-esr,
# against zorvex-pack's page or refusal of it (web.cmake's
# zorvex_browser_test).
zorvex_browser_test(maker_readers 30)
