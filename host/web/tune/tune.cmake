# The tune's part of the pages (included by host/web/web.cmake):
#   zorvex-tune.js   the tune's WebAssembly (tune_module.cpp over host/tune.h
#                    and libxmp from Debian's source) with the page's side of
#                    the sound (main.js: the loudspeaker's player, the
#                    AudioWorklet, the video's track), composed as every
#                    script is. The player template holds it unrun; the
#                    page runs it after the first frame, for an intro with
#                    a tune only.
set(tune_dir ${PROJECT_SOURCE_DIR}/host/web/tune)
# libxmp once more, for size (-Oz: the headless host keeps its -O3 for
# speed), with the same sources and the same floating point (no
# contraction), so that every sample is the native player's.
add_library(zorvex_xmp_small STATIC ${zorvex_xmp_sources} ${PROJECT_SOURCE_DIR}/cmake/xmp/formats.c)
get_target_property(xmp_definitions zorvex_xmp_lib COMPILE_DEFINITIONS)
get_target_property(xmp_include zorvex_xmp_lib INCLUDE_DIRECTORIES)
target_include_directories(zorvex_xmp_small PUBLIC ${xmp_include})
target_compile_definitions(zorvex_xmp_small PUBLIC LIBXMP_STATIC XMP_SYM_VISIBILITY PRIVATE ${xmp_definitions})
target_compile_options(zorvex_xmp_small PRIVATE -std=gnu99 -ffp-contract=off -w -Oz)
add_executable(zorvex-tune-wasm ${tune_dir}/tune_module.cpp host/tune.cpp host/tune_block.cpp host/crc32.cpp
  content/tune.cpp content/container.cpp files/input.cpp)
target_include_directories(zorvex-tune-wasm PRIVATE ${PROJECT_SOURCE_DIR})
# Nothing here catches: every call is plain, none a trampoline through
# JavaScript (as in the program's page, host/web/web.cmake).
set(tune_catching "SHELL:-s EXCEPTION_CATCHING_ALLOWED=[_zorvex_tune_none]")
target_compile_options(zorvex-tune-wasm PRIVATE -Oz -ffp-contract=off ${tune_catching})
target_link_libraries(zorvex-tune-wasm PRIVATE zorvex_xmp_small zorvex_platform)
target_link_options(zorvex-tune-wasm PRIVATE -Oz ${tune_catching} -sMALLOC=emmalloc -sFILESYSTEM=0
  -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web -sEXPORTED_RUNTIME_METHODS=[UTF8ToString] -sDYNAMIC_EXECUTION=0
  -sTEXTDECODER=2 -sINCOMING_MODULE_JS_API=[instantiateWasm] -sMODULARIZE=1 -sEXPORT_NAME=ZorvexTuneModule)
set_target_properties(zorvex-tune-wasm PROPERTIES SUFFIX ".js")
file(GLOB ZORVEX_TUNE_SCRIPTS ${tune_dir}/*.js ${PROJECT_SOURCE_DIR}/host/web/shared/*.js)
set(ZORVEX_TUNE_SCRIPT ${PROJECT_BINARY_DIR}/zorvex-tune.js)
add_custom_command(OUTPUT ${ZORVEX_TUNE_SCRIPT}
  COMMAND ${ZORVEX_NODE} ${PROJECT_SOURCE_DIR}/host/web/compose.mjs tune --glue $<TARGET_FILE:zorvex-tune-wasm>
    --wasm ${PROJECT_BINARY_DIR}/zorvex-tune-wasm.wasm --entry ${tune_dir}/main.js --out ${ZORVEX_TUNE_SCRIPT}
  DEPENDS zorvex-tune-wasm ${ZORVEX_TUNE_SCRIPTS} ${PROJECT_SOURCE_DIR}/host/web/compose.mjs
  COMMENT "Putting the tune's script together" VERBATIM)
