# zorvex-share's files, in an install component of their own ("share"),
# and its own Debian package beside zorvex's: make deb runs CPack once more
# with CPackShareConfig.cmake, which installs only this component.
#
#   PREFIX/bin/zorvex-share
#   PREFIX/share/man/man1/zorvex-share.1.gz
#   /lib/systemd/system/zorvex-share.service   (the package only)
#   PREFIX/share/doc/zorvex-share/              copyright, changelog
include(GNUInstallDirs)
set(ZORVEX_MAINTAINER "zorvex maintainers <zorvex@example.org>" CACHE STRING "The package's Maintainer field")
set(zorvex_share_staged ${PROJECT_BINARY_DIR}/dist/share)
file(MAKE_DIRECTORY ${zorvex_share_staged})
add_executable(gen-share-manual ${CMAKE_CURRENT_LIST_DIR}/gen_share_manual.cpp)
target_link_libraries(gen-share-manual PRIVATE zorvex_share_options zorvex_files)
add_custom_command(OUTPUT ${zorvex_share_staged}/zorvex-share.1 ${zorvex_share_staged}/zorvex-share.1.gz
  COMMAND gen-share-manual ${PROJECT_VERSION} ${zorvex_share_staged}
  COMMAND gzip -9n -c zorvex-share.1 > zorvex-share.1.gz
  DEPENDS gen-share-manual
  WORKING_DIRECTORY ${zorvex_share_staged}
  COMMENT "Writing zorvex-share's manual page from its options table")
add_custom_command(OUTPUT ${zorvex_share_staged}/changelog.gz
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/dist/changelog > ${zorvex_share_staged}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/dist/changelog)
add_custom_target(zorvex-share-manual ALL DEPENDS ${zorvex_share_staged}/zorvex-share.1.gz ${zorvex_share_staged}/changelog.gz)

install(TARGETS zorvex-share RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT share)
install(FILES ${zorvex_share_staged}/zorvex-share.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT share)
install(FILES ${PROJECT_SOURCE_DIR}/dist/copyright ${zorvex_share_staged}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zorvex-share COMPONENT share)
# Debian's units live in /lib/systemd/system; a local install has no use
# for one under its prefix.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  install(FILES ${PROJECT_SOURCE_DIR}/dist/zorvex-share.service DESTINATION ../lib/systemd/system COMPONENT share)
endif()

# The package: the same settings as zorvex's where they are the same.
set(ZORVEX_SHARE_DESCRIPTION "zorvex-share keeps the sealed intros behind zorvex's short links. The
browser (or zorvex-pack) seals an intro with AES-GCM before it is sent and
the key stays in the link's fragment, so the service stores only what it
cannot read. It keeps them in SQLite, or in PostgreSQL for several
processes on one database, and can serve the web pages as well.")
string(REPLACE "\n" "\\n" zorvex_share_description "${ZORVEX_SHARE_DESCRIPTION}")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/CPackShareConfig.cmake CONTENT
"set(CPACK_GENERATOR DEB)
set(CPACK_CMAKE_GENERATOR \"${CMAKE_GENERATOR}\")
set(CPACK_INSTALL_CMAKE_PROJECTS \"${PROJECT_BINARY_DIR};zorvex;share;/\")
set(CPACK_PACKAGE_NAME zorvex-share)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME zorvex-share)
set(CPACK_PACKAGE_DIRECTORY \"${PROJECT_BINARY_DIR}/share-package\")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGE_CONTACT \"${ZORVEX_MAINTAINER}\")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS zorvex)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS postgresql)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY \"share service for zorvex's short links\")
set(CPACK_PACKAGE_DESCRIPTION \"${zorvex_share_description}\")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION \"${zorvex_share_description}\")
set(CPACK_STRIP_FILES OFF)
")
