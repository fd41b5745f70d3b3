# libxmp's core player (MOD, S3M, XM and IT, no depackers), compiled from
# the Debian source package of the version the native build links
# (setup.sh web unpacks it into build-deps/): the tune's WebAssembly, and
# the fuzz build, which instruments the loaders it fuzzes. Mixing is in
# integers but for the periods, which are doubles (pow, log) turned into
# whole steps; nothing is contracted into fused multiply-adds, so every
# build rounds as the native library does.
#   zorvex_xmp_core   the library, xmp.h on its include path
set(ZORVEX_DEB_SOURCES ${PROJECT_SOURCE_DIR}/build-deps CACHE PATH
  "Where setup.sh web unpacked the Debian sources")
file(GLOB zorvex_xmp_dir LIST_DIRECTORIES true ${ZORVEX_DEB_SOURCES}/libxmp-4.5.0-*)
if(NOT zorvex_xmp_dir)
  message(FATAL_ERROR "The tune needs the Debian source of libxmp 4.5.0 in ${ZORVEX_DEB_SOURCES}: run ./setup.sh web")
endif()
set(src ${zorvex_xmp_dir}/src)
add_library(zorvex_xmp_core STATIC
  ${src}/virtual.c ${src}/period.c ${src}/player.c ${src}/read_event.c ${src}/dataio.c ${src}/lfo.c
  ${src}/scan.c ${src}/control.c ${src}/filter.c ${src}/effects.c ${src}/mixer.c ${src}/mix_all.c
  ${src}/load_helpers.c ${src}/load.c ${src}/hio.c ${src}/smix.c ${src}/memio.c
  ${src}/loaders/xm_load.c ${src}/loaders/mod_load.c ${src}/loaders/s3m_load.c ${src}/loaders/it_load.c
  ${src}/loaders/common.c ${src}/loaders/itsex.c ${src}/loaders/sample.c
  ${CMAKE_CURRENT_LIST_DIR}/core_formats.c)
target_include_directories(zorvex_xmp_core PUBLIC ${zorvex_xmp_dir}/include)
target_include_directories(zorvex_xmp_core PRIVATE ${src})
target_compile_definitions(zorvex_xmp_core PUBLIC LIBXMP_STATIC PRIVATE LIBXMP_CORE_PLAYER
  LIBXMP_NO_DEPACKERS LIBXMP_NO_PROWIZARD)
target_compile_options(zorvex_xmp_core PRIVATE -std=gnu99 -ffp-contract=off -w)
unset(src)
