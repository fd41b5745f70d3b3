# Installing zorvex the way Debian installs a game, and its Debian package.
#
#   PREFIX/games/zorvex               -> ../lib/games/zorvex/zorvex.exe
#   PREFIX/bin/zorvex-pack            -> ../lib/games/zorvex/zorvex-pack
#   PREFIX/lib/games/zorvex/          the program's own folder: zorvex.exe
#                                     (the show reads its blocks from the file
#                                     of that name beside it), zorvex-pack
#                                     and its share client zorvex-pack-share.so,
#                                     and a link to the page template, which
#                                     zorvex-pack --web looks for beside itself
#   PREFIX/share/games/zorvex/        the page template and the web pages
#                                     (when the web build made them)
#   manual pages in sections 6 and 1, bash completions, the desktop entry,
#   icons, AppStream metainfo, the copyright and changelog in the doc folder.
#
# The commands are symbolic links, so that /proc/self/exe names the file in
# the program's folder wherever they are started from.
include(GNUInstallDirs)

set(ZORVEX_INSTALL_GAMESDIR games CACHE STRING "Where the zorvex command goes, under the prefix")
set(ZORVEX_INSTALL_PROGRAMDIR lib/games/zorvex CACHE STRING "The program's own folder, under the prefix")
set(ZORVEX_INSTALL_GAMESDATADIR ${CMAKE_INSTALL_DATADIR}/games/zorvex CACHE STRING
  "The page template and the web pages, under the prefix")
set(ZORVEX_WEB_BUILD ${PROJECT_SOURCE_DIR}/build-web CACHE PATH
  "The web build whose page template and pages are installed (left out when it has none)")

set(zorvex_dist ${PROJECT_SOURCE_DIR}/dist)
set(zorvex_staged ${PROJECT_BINARY_DIR}/dist)
file(MAKE_DIRECTORY ${zorvex_staged}/links ${zorvex_staged}/icons)

# The desktop entry's and the metainfo's name. The project has no domain of
# its own yet, so the name is under example.org, and the home page and the
# screenshot's address (which AppStream wants on https) are set where the
# project is published: the build writes the screenshot to put there.
set(ZORVEX_APP_ID org.example.zorvex)
set(ZORVEX_HOMEPAGE https://zorvex.example.org CACHE STRING
  "The project's web address, where screenshot.png of the build is published")
configure_file(${zorvex_dist}/${ZORVEX_APP_ID}.metainfo.xml.in ${zorvex_staged}/${ZORVEX_APP_ID}.metainfo.xml @ONLY)
# The menu entry starts the command by its full name: /usr/games is on a
# user's PATH but not on every session's.
# A prefix with blanks in it is quoted there as the desktop entry spec says.
include(${CMAKE_CURRENT_LIST_DIR}/desktop_exec.cmake)
zorvex_desktop_exec(ZORVEX_GAMES_COMMAND "${CMAKE_INSTALL_PREFIX}/${ZORVEX_INSTALL_GAMESDIR}/zorvex")
configure_file(${zorvex_dist}/${ZORVEX_APP_ID}.desktop.in ${zorvex_staged}/${ZORVEX_APP_ID}.desktop @ONLY)

# The manual pages and completions, made from the option tables at build
# time; the pages gzipped as Debian ships them (no name or time inside).
add_executable(gen-manual ${PROJECT_SOURCE_DIR}/tools/gen_manual.cpp)
target_link_libraries(gen-manual PRIVATE zorvex_host zorvex_pack_options zorvex_files)
set(zorvex_manual_files zorvex.6 zorvex-pack.1 zorvex.bash zorvex-pack.bash)
list(TRANSFORM zorvex_manual_files PREPEND ${zorvex_staged}/ OUTPUT_VARIABLE zorvex_manual_outputs)
add_custom_command(OUTPUT ${zorvex_manual_outputs}
  COMMAND gen-manual ${PROJECT_VERSION} ${CMAKE_INSTALL_PREFIX}/${ZORVEX_INSTALL_PROGRAMDIR} ${zorvex_staged}
  DEPENDS gen-manual
  COMMENT "Writing the manual pages and completions from the option tables")
set(zorvex_manual_gz)
foreach(page zorvex.6 zorvex-pack.1)
  add_custom_command(OUTPUT ${zorvex_staged}/${page}.gz
    COMMAND gzip -9n -c ${page} > ${page}.gz
    DEPENDS ${zorvex_staged}/${page}
    WORKING_DIRECTORY ${zorvex_staged})
  list(APPEND zorvex_manual_gz ${zorvex_staged}/${page}.gz)
endforeach()
add_custom_command(OUTPUT ${zorvex_staged}/changelog.gz
  COMMAND gzip -9n -c ${zorvex_dist}/changelog > ${zorvex_staged}/changelog.gz
  DEPENDS ${zorvex_dist}/changelog)
add_custom_target(zorvex-manual ALL DEPENDS ${zorvex_manual_outputs} ${zorvex_manual_gz} ${zorvex_staged}/changelog.gz)

# The icons, drawn from the show's own picture.
add_executable(gen-icons ${PROJECT_SOURCE_DIR}/tools/gen_icons.cpp)
target_link_libraries(gen-icons PRIVATE zorvex_content zorvex_host zorvex_files)
get_property(zorvex_picture GLOBAL PROPERTY ZORVEX_PICTURE)
set(ZORVEX_ICON_SIDES 16 22 24 32 48 64 128 256)
set(zorvex_icons)
foreach(side ${ZORVEX_ICON_SIDES})
  list(APPEND zorvex_icons ${zorvex_staged}/icons/zorvex-${side}.png)
endforeach()
add_custom_command(OUTPUT ${zorvex_icons}
  COMMAND gen-icons ${zorvex_picture} ${zorvex_staged}/icons ${ZORVEX_ICON_SIDES}
  DEPENDS gen-icons ${zorvex_picture}
  COMMENT "Drawing the icons from the picture")
add_custom_target(zorvex-icons ALL DEPENDS ${zorvex_icons})

# The metainfo's screenshot, to be published at ZORVEX_HOMEPAGE: the
# picture with the scroller and the stars, as the headless host dumps it.
add_custom_command(OUTPUT ${zorvex_staged}/screenshot.png
  COMMAND ${CMAKE_COMMAND} -E rm -rf shot
  COMMAND ${PROJECT_BINARY_DIR}/zorvex.exe --headless --keys 1801:space --dump-frames shot --frames 1800
  COMMAND ${CMAKE_COMMAND} -E rename shot/frame-001800.png screenshot.png
  COMMAND ${CMAKE_COMMAND} -E rm -rf shot
  DEPENDS zorvex-container ${PROJECT_BINARY_DIR}/zorvex.exe
  WORKING_DIRECTORY ${zorvex_staged}
  COMMENT "Taking the screenshot for the metainfo")
add_custom_target(zorvex-screenshot ALL DEPENDS ${zorvex_staged}/screenshot.png)

# The links, relative so that they hold under any DESTDIR.
function(zorvex_link name from_dir to)
  file(RELATIVE_PATH target /root/${from_dir} /root/${to})
  file(CREATE_LINK ${target} ${zorvex_staged}/links/${name} SYMBOLIC)
endfunction()
file(MAKE_DIRECTORY ${zorvex_staged}/links/games ${zorvex_staged}/links/bin ${zorvex_staged}/links/program)
zorvex_link(games/zorvex ${ZORVEX_INSTALL_GAMESDIR} ${ZORVEX_INSTALL_PROGRAMDIR}/zorvex.exe)
zorvex_link(bin/zorvex-pack ${CMAKE_INSTALL_BINDIR} ${ZORVEX_INSTALL_PROGRAMDIR}/zorvex-pack)
zorvex_link(program/zorvex-page.html ${ZORVEX_INSTALL_PROGRAMDIR} ${ZORVEX_INSTALL_GAMESDATADIR}/zorvex-page.html)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(PROGRAMS ${PROJECT_BINARY_DIR}/zorvex.exe $<TARGET_FILE:zorvex-pack>
  DESTINATION ${ZORVEX_INSTALL_PROGRAMDIR})
# zorvex-pack --share loads its share client from its own folder.
install(FILES $<TARGET_FILE:zorvex-pack-share> DESTINATION ${ZORVEX_INSTALL_PROGRAMDIR})
install(FILES ${zorvex_staged}/links/games/zorvex DESTINATION ${ZORVEX_INSTALL_GAMESDIR})
install(FILES ${zorvex_staged}/links/bin/zorvex-pack DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${zorvex_staged}/zorvex.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${zorvex_staged}/zorvex-pack.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${zorvex_staged}/zorvex.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME zorvex)
install(FILES ${zorvex_staged}/zorvex-pack.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME zorvex-pack)
foreach(side ${ZORVEX_ICON_SIDES})
  install(FILES ${zorvex_staged}/icons/zorvex-${side}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${side}x${side}/apps RENAME zorvex.png)
endforeach()
install(FILES ${zorvex_staged}/${ZORVEX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${zorvex_staged}/${ZORVEX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${zorvex_dist}/copyright ${zorvex_staged}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# lintian reads its overrides only from an installed package: the package
# (built for /usr) carries them, a local install has no use for them.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  install(FILES ${zorvex_dist}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME zorvex)
endif()

# The web build's page template (for zorvex-pack --web) and its pages,
# when that build has made them.
install(CODE "
  if(EXISTS \"${ZORVEX_WEB_BUILD}/zorvex-page.html\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${ZORVEX_INSTALL_GAMESDATADIR}\" TYPE FILE FILES
      \"${ZORVEX_WEB_BUILD}/zorvex-page.html\" \"${ZORVEX_WEB_BUILD}/zorvex.html\"
      \"${ZORVEX_WEB_BUILD}/zorvex-maker.html\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${ZORVEX_INSTALL_PROGRAMDIR}\" TYPE FILE FILES
      \"${zorvex_staged}/links/program/zorvex-page.html\")
  else()
    message(STATUS \"No page template in ${ZORVEX_WEB_BUILD} (make web): zorvex-pack --web needs --template\")
  endif()")

include(${CMAKE_CURRENT_LIST_DIR}/deb.cmake)
