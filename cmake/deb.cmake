# make deb: CPack's DEB generator over the install rules, with
# dpkg-shlibdeps naming the libraries the programs link. SDL2 is loaded
# only when a window opens, so no linker sees it: the window is the show's
# own way to play, so the package depends on it by name. FFmpeg is only
# run for --record.
set(ZORVEX_MAINTAINER "zorvex maintainers <zorvex@example.org>" CACHE STRING "The package's Maintainer field")

set(CPACK_GENERATOR DEB)
# zorvex's own files only: the share service's component is a package of
# its own (share/install.cmake).
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};zorvex;Unspecified;/")
set(CPACK_PACKAGE_NAME zorvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${ZORVEX_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "classic MS-DOS VGA intro on a stand-in PC of its own")
# The synopsis above comes first; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "zorvex plays a full-screen VGA intro of the MS-DOS days: it wipes the DOS
text screen, opens its picture from the centre outward and runs a bouncing,
mirrored text scroller over a three-layer star field, on an emulated PC of
its own in a window. It can also run headless for traces and frame dumps
and record a video of the show with FFmpeg.
.
zorvex-pack makes an intro of your own from a picture and a text, and a
web page that plays it.")
include(CPack)
