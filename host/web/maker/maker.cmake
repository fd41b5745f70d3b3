# The maker page, build-web/zorvex-maker.html: one self-contained file in
# which anyone makes an intro from a picture and a text, sees it play and
# takes away its page or link. Its WebAssembly is the packer's content side
# (content/), compiled from the same sources; it carries the player's page
# template and the show's own intro.
#
# libimagequant comes from the Debian source package of the version the
# native build links (setup.sh web unpacks it into build-deps/), built with
# SSE as Debian builds it (here through WebAssembly SIMD, so colour
# distances add up in the same order) but on one thread and for size (no
# optimisation level changes a result: nothing is contracted or reordered);
# its qsort is one that compares as glibc's does (stable_qsort.c). stb's
# resampler comes from libstb-dev's header. Both are defined before content/
# is added, which then uses them instead of the system's.
set(ZORVEX_DEB_SOURCES ${PROJECT_SOURCE_DIR}/build-deps CACHE PATH
  "Where setup.sh web unpacked the Debian source of libimagequant")
set(maker_dir ${PROJECT_SOURCE_DIR}/host/web/maker)
file(GLOB imagequant_dir LIST_DIRECTORIES true ${ZORVEX_DEB_SOURCES}/libimagequant-2.17.0-*)
if(NOT imagequant_dir)
  message(FATAL_ERROR "The maker page needs the Debian source of libimagequant 2.17.0 in ${ZORVEX_DEB_SOURCES}: "
    "run ./setup.sh web")
endif()
add_library(zorvex_imagequant STATIC
  ${imagequant_dir}/blur.c ${imagequant_dir}/kmeans.c ${imagequant_dir}/libimagequant.c
  ${imagequant_dir}/mediancut.c ${imagequant_dir}/mempool.c ${imagequant_dir}/nearest.c ${imagequant_dir}/pam.c
  ${maker_dir}/stable_qsort.c)
target_include_directories(zorvex_imagequant PUBLIC ${imagequant_dir})
# __amd64 only tells libimagequant's start-up check that SSE is there.
target_compile_options(zorvex_imagequant PRIVATE -std=c99 -Oz -DNDEBUG -DUSE_SSE=1 -D__amd64=1 -msse -msimd128
  -Dqsort=zorvex_stable_qsort -w)

# The header is found among the system's, outside emscripten's own.
find_path(ZORVEX_STB_INCLUDE stb_image_resize.h PATHS /usr/include PATH_SUFFIXES stb NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(zorvex_stb_resize STATIC ${maker_dir}/stb_resize.c)
target_include_directories(zorvex_stb_resize PUBLIC ${ZORVEX_STB_INCLUDE})
target_compile_options(zorvex_stb_resize PRIVATE -Oz -w)

# The picture loader the page icon runs (content/icon.cpp), compiled again as
# the maker's own code is, without exceptions.
set(icon_loader_sources)
foreach(lib zorvex_platform zorvex_graphics zorvex_picture)
  get_target_property(dir ${lib} SOURCE_DIR)
  get_target_property(sources ${lib} SOURCES)
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE ${source})
      set(source ${dir}/${source})
    endif()
    list(APPEND icon_loader_sources ${source})
  endforeach()
endforeach()
add_library(zorvex_icon_loader STATIC ${icon_loader_sources})
target_include_directories(zorvex_icon_loader PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(zorvex_icon_loader PRIVATE -Oz -fno-exceptions)

add_subdirectory(content)

# Nothing on the maker's side catches an exception: without the machinery
# for them (the rest of the web build has it) its WebAssembly is a tenth
# smaller; an allocation that fails ends the call, and the page says so.
# The packer's refusals of a picture's file and size come along (files/
# for the first; size.cpp is the readers' one piece without a library).
add_executable(zorvex-maker-wasm ${maker_dir}/maker.cpp ${PROJECT_SOURCE_DIR}/content/read/size.cpp
  ${PROJECT_SOURCE_DIR}/files/input.cpp)
target_include_directories(zorvex-maker-wasm PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(zorvex-maker-wasm PRIVATE zorvex_content)
foreach(t zorvex-maker-wasm zorvex_content zorvex_container)
  target_compile_options(${t} PRIVATE -Oz -fno-exceptions)
endforeach()
target_link_options(zorvex-maker-wasm PRIVATE -Oz -fno-exceptions -sDISABLE_EXCEPTION_CATCHING=1 -sMODULARIZE=1
  -sEXPORT_NAME=ZorvexMakerModule -sFILESYSTEM=0
  -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=1GB -sENVIRONMENT=web,worker -sDYNAMIC_EXECUTION=0
  -sEXPORTED_RUNTIME_METHODS=[UTF8ToString,stringToUTF8,lengthBytesUTF8] -sMALLOC=emmalloc -sABORTING_MALLOC=0)
set_target_properties(zorvex-maker-wasm PROPERTIES SUFFIX ".js")
include(${maker_dir}/readers.cmake)  # PNG and JPEG read as zorvex-pack reads them

# The page: the shell with its script, the maker's WebAssembly, the player
# template and the blocks of the native zorvex.exe (the show's own intro, to
# start from), as the container's scanner finds them.
find_program(ZORVEX_NODE node REQUIRED)
set(ZORVEX_MAKER ${PROJECT_BINARY_DIR}/zorvex-maker.html)
set(ZORVEX_BLOCKS_JSON ${PROJECT_BINARY_DIR}/zorvex-blocks.json)
add_custom_command(OUTPUT ${ZORVEX_BLOCKS_JSON}
  COMMAND ${ZORVEX_NATIVE_BUILD}/tools/build-container --blocks ${ZORVEX_NATIVE_EXE} ${ZORVEX_BLOCKS_JSON}
  DEPENDS ${ZORVEX_NATIVE_BUILD}/tools/build-container ${ZORVEX_NATIVE_EXE}
  COMMENT "Reading the blocks of ${ZORVEX_NATIVE_EXE}")
file(GLOB ZORVEX_MAKER_SCRIPTS ${maker_dir}/*.js ${web_dir}/shared/*.js)
# Our own tunes, which the maker offers (in its data, as they are).
file(GLOB ZORVEX_OWN_TUNES ${PROJECT_SOURCE_DIR}/assets/tunes/*.mod ${PROJECT_SOURCE_DIR}/assets/tunes/*.s3m
  ${PROJECT_SOURCE_DIR}/assets/tunes/*.xm)
string(REPLACE ";" "," own_tunes "${ZORVEX_OWN_TUNES}")
add_custom_command(OUTPUT ${ZORVEX_MAKER}
  COMMAND ${ZORVEX_NODE} ${web_dir}/compose.mjs maker --shell ${maker_dir}/maker.html --glue $<TARGET_FILE:zorvex-maker-wasm>
    --wasm ${PROJECT_BINARY_DIR}/zorvex-maker-wasm.wasm --entry ${maker_dir}/main.js --worker ${maker_dir}/worker.js
    --loader ${ZORVEX_VIDEO_LOADER} --template ${ZORVEX_PAGE_TEMPLATE} --blocks ${ZORVEX_BLOCKS_JSON} --facts ${ZORVEX_WEB_FACTS}
    --tunes ${own_tunes} "--share-url=${ZORVEX_SHARE_URL}" --out ${ZORVEX_MAKER}
  DEPENDS zorvex-maker-wasm ${ZORVEX_WEB_FACTS} ${web_dir}/compose.mjs ${maker_dir}/maker.html ${ZORVEX_MAKER_SCRIPTS}
    ${ZORVEX_PAGE_TEMPLATE} ${ZORVEX_BLOCKS_JSON} ${ZORVEX_VIDEO_LOADER} ${ZORVEX_OWN_TUNES}
  COMMENT "Putting the maker page together")
add_custom_target(zorvex-maker ALL DEPENDS ${ZORVEX_MAKER})
add_dependencies(zorvex-maker zorvex-html)

# The maker in Debian's chromium and in firefox-esr (web.cmake's zorvex_browser_test).
zorvex_browser_test(maker 40)
zorvex_browser_test(maker_faults 30)
zorvex_browser_test(maker_tune 30)
