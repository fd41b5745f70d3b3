# The web build, configured with emscripten (emcmake cmake -S . -B build-web):
#   zorvex-page.html      the page template: the program as WebAssembly in
#                         one HTML file, with a place for the picture and
#                         text blocks that zorvex-pack --web fills in
#                         (composed by compose.mjs: esbuild, then Debian's terser);
#   zorvex-headless.js    the headless host for node, for comparing traces.
# It needs the native build's converted fonts (ZORVEX_NATIVE_BUILD), no
# zlib, no emscripten ports, nothing from any network.
set(ZORVEX_NATIVE_BUILD ${PROJECT_SOURCE_DIR}/build CACHE PATH "The native build folder (for its converted fonts)")
set(ZORVEX_FONT_SOURCES ${ZORVEX_NATIVE_BUILD}/generated/fonts.cpp)
if(NOT EXISTS ${ZORVEX_FONT_SOURCES})
  message(FATAL_ERROR "The web build takes the fonts of the native build: build ${ZORVEX_NATIVE_BUILD} first (make build)")
endif()

add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# The tune's player, libxmp from Debian's source: linked
# into the node-run headless host, whose audio hash is set beside the
# native build's.
include(${PROJECT_SOURCE_DIR}/cmake/xmp/xmp.cmake)

add_subdirectory(platform)
add_subdirectory(graphics)
add_subdirectory(picture)
add_subdirectory(intro)

set(web_dir ${PROJECT_SOURCE_DIR}/host/web)
add_library(zorvex_web_host STATIC
  host/bios_keys.cpp host/crc32.cpp host/script_text.cpp host/look.cpp host/options.cpp host/png.cpp host/run.cpp host/screen.cpp
  host/scaler.cpp host/script.cpp host/scripted_run.cpp host/trace.cpp host/web/pace.cpp host/web/url.cpp
  host/web/blocks.cpp host/web/shared_intro.cpp
  content/container.cpp content/link.cpp content/title.cpp files/quoted.cpp)
target_link_libraries(zorvex_web_host PUBLIC zorvex_intro)

# The page: no file system, the program yielding at retraces through
# Asyncify. Only the functions that lie on the stack while the program
# waits for a retrace or a key are instrumented for it (asyncify-only.json:
# the way from main through the program's routines to the port that tells
# the retrace, and the calls of exception handling's trampolines, dynCall_*);
# some of them may be inlined, which emcc notes. Instrumenting everything
# else would make the WebAssembly a fifth larger. main's body is
# __original_main where emscripten's wrapper does not take it in.
find_program(ZORVEX_NODE node REQUIRED)
# The page compiles the program and its host again, for size (-Os: a
# tenth smaller than the libraries' -O3, which the headless host keeps for
# speed; -Oz is no smaller).
# The facts the scripts share with the program (the frame rate), from its
# own constants, for compose.mjs.
add_executable(zorvex-web-facts host/web/facts_main.cpp)
target_include_directories(zorvex-web-facts PRIVATE ${PROJECT_SOURCE_DIR})
target_link_options(zorvex-web-facts PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sSINGLE_FILE=1)
set(ZORVEX_WEB_FACTS ${PROJECT_BINARY_DIR}/zorvex-web-facts.json)
add_custom_command(OUTPUT ${ZORVEX_WEB_FACTS}
  COMMAND ${ZORVEX_NODE} $<TARGET_FILE:zorvex-web-facts> ${ZORVEX_WEB_FACTS}
  DEPENDS zorvex-web-facts COMMENT "Writing the facts the scripts share with the program")
include(${web_dir}/video/video.cmake)
include(${web_dir}/tune/tune.cmake)
set(page_sources host/web/page.cpp host/web/bridge.cpp ${ZORVEX_VIDEO_SOURCES})
foreach(lib zorvex_platform zorvex_graphics zorvex_picture zorvex_intro zorvex_web_host)
  get_target_property(dir ${lib} SOURCE_DIR)
  get_target_property(sources ${lib} SOURCES)
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE ${source})
      set(source ${dir}/${source})
    endif()
    list(APPEND page_sources ${source})
  endforeach()
endforeach()
# What runs before the first frame and at every frame shown (the snapshot,
# the scaler, the looks, the PC's memory) is compiled for speed: at -Os,
# with exceptions on, libc++'s containers are not inlined and fill memory
# a call per element (an 864 kB snapshot took milliseconds). emcc keeps
# -Os over any later -O, so each file gets its one level. These come first
# to the linker, so that the container code the others share with them is
# theirs. Unrolled, they would take 1.7 kB more (gzipped) for no speed
# seen. SIMD and bulk memory (which every browser with DecompressionStream
# has) make the scaler's rows and the memory fills vector code.
set(page_fast_sources host/screen.cpp host/scaler.cpp host/look.cpp platform/heap.cpp
  platform/memory.cpp)
set(page_small_sources)
foreach(source IN LISTS page_sources)
  if(IS_ABSOLUTE ${source})
    file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${source})
  endif()
  if(NOT source IN_LIST page_fast_sources)
    list(APPEND page_small_sources ${source})
  endif()
endforeach()
add_executable(zorvex-page ${page_fast_sources} ${page_small_sources})
target_include_directories(zorvex-page PRIVATE ${PROJECT_SOURCE_DIR})
# Exceptions are caught in one place, run_program (host/run.cpp), where the
# program's end and the host's stops arrive; everywhere else a call is
# plain instead of a trampoline through JavaScript that checks for one.
# Nothing is cleaned up in the frames such an exception passes, which holds
# no memory there: the program keeps its state in module variables and
# holds no object that owns memory across a retrace, a key read or an exit.
# A fifth less WebAssembly (4 kB gzipped).
set(page_catching "SHELL:-s EXCEPTION_CATCHING_ALLOWED=[_ZN4host11run_programERN2pc4HostEj]")
target_compile_options(zorvex-page PRIVATE -msimd128 -mbulk-memory ${page_catching})
set_property(SOURCE ${page_fast_sources} TARGET_DIRECTORY zorvex-page APPEND PROPERTY COMPILE_OPTIONS
  "$<$<STREQUAL:$<TARGET_PROPERTY:NAME>,zorvex-page>:-O2;-fno-unroll-loops>")
set_property(SOURCE ${page_small_sources} TARGET_DIRECTORY zorvex-page APPEND PROPERTY COMPILE_OPTIONS
  $<$<STREQUAL:$<TARGET_PROPERTY:NAME>,zorvex-page>:-Os>)
target_link_options(zorvex-page PRIVATE -Oz -msimd128 -mbulk-memory ${page_catching} -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sASYNCIFY_ONLY=@${web_dir}/asyncify-only.json -sMALLOC=emmalloc -sFILESYSTEM=0
  -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web -sEXPORTED_RUNTIME_METHODS=[UTF8ToString] -sDYNAMIC_EXECUTION=0
  -sTEXTDECODER=2 -sINCOMING_MODULE_JS_API=[instantiateWasm,print,printErr,onRuntimeInitialized]
  -sMODULARIZE=1 -sEXPORT_NAME=ZorvexPageModule)
set_target_properties(zorvex-page PROPERTIES SUFFIX ".js" LINK_DEPENDS "${web_dir}/asyncify-only.json")
# The page template: our own shell with the program's module, its
# WebAssembly and the page's script (player/) put in by compose.mjs, the
# one way every page is put together. (emcc's own HTML step is not used: it
# would drop the place for the blocks.)
file(GLOB ZORVEX_PLAYER_SCRIPTS ${web_dir}/player/*.js ${web_dir}/shared/*.js ${web_dir}/bridge.js)
set(ZORVEX_PAGE_TEMPLATE ${PROJECT_BINARY_DIR}/zorvex-page.html)
# Where the pages find the share service of short links when zorvex-share
# does not serve them itself (then it is their own origin): its address,
# such as https://zorvex.example.org; empty for none.
set(ZORVEX_SHARE_URL "" CACHE STRING "The share service's address for pages served elsewhere (empty: none)")
add_custom_command(OUTPUT ${ZORVEX_PAGE_TEMPLATE}
  COMMAND ${ZORVEX_NODE} ${web_dir}/compose.mjs player --shell ${web_dir}/shell.html --glue $<TARGET_FILE:zorvex-page>
    --wasm ${PROJECT_BINARY_DIR}/zorvex-page.wasm --entry ${web_dir}/player/main.js --later ${web_dir}/player/later.js
    --video ${ZORVEX_VIDEO_SCRIPT} --tune ${ZORVEX_TUNE_SCRIPT} --facts ${ZORVEX_WEB_FACTS} "--share-url=${ZORVEX_SHARE_URL}"
    --out ${ZORVEX_PAGE_TEMPLATE}
  DEPENDS zorvex-page ${ZORVEX_WEB_FACTS} ${web_dir}/shell.html ${web_dir}/compose.mjs ${ZORVEX_PLAYER_SCRIPTS} ${ZORVEX_VIDEO_SCRIPT}
    ${ZORVEX_TUNE_SCRIPT}
  COMMENT "Putting the page template together")
add_custom_target(zorvex-page-template ALL DEPENDS ${ZORVEX_PAGE_TEMPLATE})

# The headless host under node, with the real file system of the machine.
add_executable(zorvex-headless host/web/headless_main.cpp host/headless/headless.cpp host/run_tune.cpp host/tune.cpp host/tune_block.cpp
  files/input.cpp files/output.cpp files/program_detect.cpp files/target.cpp files/temporary.cpp)
target_include_directories(zorvex-headless PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(zorvex-headless PRIVATE ZORVEX_VERSION="${PROJECT_VERSION}")
target_link_libraries(zorvex-headless PRIVATE zorvex_web_host zorvex_tune)
target_link_options(zorvex-headless PRIVATE -O2 -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sENVIRONMENT=node
  -sALLOW_MEMORY_GROWTH=1 -sSINGLE_FILE=1 "SHELL:--pre-js ${web_dir}/node_memory.js")
set_target_properties(zorvex-headless PROPERTIES LINK_DEPENDS ${web_dir}/node_memory.js)

# zorvex.html: the template filled with the blocks of the native build's
# zorvex.exe by the native zorvex-pack.
set(ZORVEX_NATIVE_PACK ${ZORVEX_NATIVE_BUILD}/zorvex-pack)
set(ZORVEX_NATIVE_EXE ${ZORVEX_NATIVE_BUILD}/zorvex.exe)
set(ZORVEX_PAGE ${PROJECT_BINARY_DIR}/zorvex.html)
add_custom_command(OUTPUT ${ZORVEX_PAGE}
  COMMAND ${ZORVEX_NATIVE_PACK} --web ${ZORVEX_PAGE} --from ${ZORVEX_NATIVE_EXE} --template ${ZORVEX_PAGE_TEMPLATE}
  DEPENDS ${ZORVEX_PAGE_TEMPLATE} ${ZORVEX_NATIVE_PACK} ${ZORVEX_NATIVE_EXE}
  COMMENT "Making zorvex.html from ${ZORVEX_NATIVE_EXE}")
add_custom_target(zorvex-html ALL DEPENDS ${ZORVEX_PAGE})
add_dependencies(zorvex-html zorvex-page-template)  # the template's rule runs once

# The tests: node's test runner; the page's in Debian's chromium and
# firefox-esr (the looks against the native build's tests/web_scale_reference).
enable_testing()
set(web_test_env ZORVEX_BUILD=${ZORVEX_NATIVE_BUILD} ZORVEX_WEB_BUILD=${PROJECT_BINARY_DIR})
foreach(name traces tune node_host pack sps colour file_name maker_pieces share_pieces)
  add_test(NAME web_${name} COMMAND ${ZORVEX_NODE} --test ${PROJECT_SOURCE_DIR}/tests/web/${name}.test.mjs)
  set_tests_properties(web_${name} PROPERTIES LABELS web ENVIRONMENT "${web_test_env}" TIMEOUT 600)
endforeach()
# A browser test file runs once for each browser, as tests of their own:
# each starts its own browser with a fresh profile and serves on a port of
# its own, so all of them run side by side (ctest -j). COST has the longest
# start first.
function(zorvex_browser_test name cost)
  foreach(browser chromium firefox)
    add_test(NAME web_${name}_${browser} COMMAND ${ZORVEX_NODE} --test ${PROJECT_SOURCE_DIR}/tests/web/${name}.test.mjs)
    set_tests_properties(web_${name}_${browser} PROPERTIES LABELS "web;browser;${browser}"
      ENVIRONMENT "${web_test_env};ZORVEX_BROWSER=${browser}" TIMEOUT 600 COST ${cost})
  endforeach()
endfunction()
zorvex_browser_test(video_show 100)
zorvex_browser_test(video_chats 95)
zorvex_browser_test(video 90)
zorvex_browser_test(ui 60)
zorvex_browser_test(page 50)
zorvex_browser_test(look 20)
zorvex_browser_test(share 40)
zorvex_browser_test(page_faults 30)
zorvex_browser_test(sound 30)

# The maker page, build-web/zorvex-maker.html, and its tests.
include(${web_dir}/maker/maker.cmake)
