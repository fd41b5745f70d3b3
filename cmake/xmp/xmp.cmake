# libxmp compiled from the Debian source package of the version the native
# build links (setup.sh web unpacks it into build-deps/), for the tune's
# WebAssembly and for the fuzz build, which instruments what it fuzzes.
# It is the full library's player and mixer, as Debian builds it, with the
# loaders of the tune's formats only (formats.c) and no depackers: the
# core player (LIBXMP_CORE_PLAYER) would be a sixth smaller, but plays
# some of those modules differently from Debian's library (Protracker's
# invert loop, the quirks of the tracker that wrote an XM or S3M, ADPCM
# samples). Mixing is in whole numbers but for the periods, doubles made
# with pow and log; nothing is contracted into fused multiply-adds.
#   zorvex_xmp_lib   the library, xmp.h on its include path
set(ZORVEX_DEB_SOURCES ${PROJECT_SOURCE_DIR}/build-deps CACHE PATH
  "Where setup.sh web unpacked the Debian sources")
file(GLOB zorvex_xmp_dir LIST_DIRECTORIES true ${ZORVEX_DEB_SOURCES}/libxmp-4.5.0-*)
if(NOT zorvex_xmp_dir)
  message(FATAL_ERROR "The tune needs the Debian source of libxmp 4.5.0 in ${ZORVEX_DEB_SOURCES}: run ./setup.sh web")
endif()
set(src ${zorvex_xmp_dir}/src)
set(zorvex_xmp_sources)
foreach(f virtual format period player read_event dataio misc md5 lfo scan control filter effects mixer mix_all
    mix_paula load_helpers load hio smix memio extras med_extras hmn_extras
    loaders/xm_load loaders/mod_load loaders/flt_load loaders/st_load loaders/it_load loaders/s3m_load
    loaders/common loaders/itsex loaders/sample loaders/iff)
  list(APPEND zorvex_xmp_sources ${src}/${f}.c)
endforeach()
# The full library's format table is replaced by ours.
list(REMOVE_ITEM zorvex_xmp_sources ${src}/format.c)
add_library(zorvex_xmp_lib STATIC ${zorvex_xmp_sources} ${CMAKE_CURRENT_LIST_DIR}/formats.c)
target_include_directories(zorvex_xmp_lib PUBLIC ${zorvex_xmp_dir}/include)
target_include_directories(zorvex_xmp_lib PRIVATE ${src})
# XMP_SYM_VISIBILITY: xmp.h marks its functions visible, not kept alive
# for JavaScript (emscripten's way), so a build drops what it never calls.
target_compile_definitions(zorvex_xmp_lib PUBLIC LIBXMP_STATIC XMP_SYM_VISIBILITY PRIVATE
  LIBXMP_NO_DEPACKERS LIBXMP_NO_PROWIZARD)
target_compile_options(zorvex_xmp_lib PRIVATE -std=gnu99 -ffp-contract=off -w)
unset(src)
