# The pages' "save as video" (included by host/web/web.cmake):
#   ZORVEX_VIDEO_SOURCES  the program's side, compiled into the page: the
#                         show run for a video, every retrace through the
#                         recorder's scaler;
#   zorvex-video.js       the page's side (video.js) with the muxer from npm
#                         (node_modules/, filled by ./setup.sh web from
#                         package-lock.json), bundled by compose.mjs as every
#                         script is, the muxer's licence kept at its end;
#   ZORVEX_VIDEO_LOADER   the maker page's way to the same script: it takes
#                         it from the player template it carries.
set(video_dir ${PROJECT_SOURCE_DIR}/host/web/video)
set(ZORVEX_VIDEO_SOURCES ${video_dir}/export.cpp)

set(npm_dir ${PROJECT_SOURCE_DIR}/node_modules)
find_program(ZORVEX_ESBUILD esbuild PATHS ${npm_dir}/.bin NO_DEFAULT_PATH)
if(NOT ZORVEX_ESBUILD OR NOT EXISTS ${npm_dir}/mediabunny/package.json)
  message(FATAL_ERROR "The pages' npm packages are missing from ${npm_dir}: run ./setup.sh web")
endif()
file(READ ${npm_dir}/mediabunny/package.json muxer_package)
string(JSON muxer_version GET "${muxer_package}" version)
string(JSON muxer_licence GET "${muxer_package}" license)
set(ZORVEX_VIDEO_SCRIPT ${PROJECT_BINARY_DIR}/zorvex-video.js)
add_custom_command(OUTPUT ${ZORVEX_VIDEO_SCRIPT}
  COMMAND ${ZORVEX_NODE} ${PROJECT_SOURCE_DIR}/host/web/compose.mjs script --entry ${video_dir}/video.js
    --banner "/* Save as video. Muxer: mediabunny ${muxer_version} (${muxer_licence}), its source in the npm package mediabunny@${muxer_version}; its notice is at the end of this script. */"
    --facts ${ZORVEX_WEB_FACTS} --out ${ZORVEX_VIDEO_SCRIPT}
  DEPENDS ${ZORVEX_WEB_FACTS} ${video_dir}/video.js ${video_dir}/sps.js ${video_dir}/colour.js ${video_dir}/file_name.js ${video_dir}/audio.js
    ${PROJECT_SOURCE_DIR}/host/web/compose.mjs ${PROJECT_SOURCE_DIR}/package-lock.json
  COMMENT "Bundling the video script" VERBATIM)
add_custom_target(zorvex-video-script DEPENDS ${ZORVEX_VIDEO_SCRIPT})
set(ZORVEX_VIDEO_LOADER ${video_dir}/from_template.js)
