# The Debian package: `cpack -G DEB` in a build folder makes tunestrand_VERSION_ARCH.deb of
# what the install rules install, under /usr.
set(CPACK_PACKAGE_NAME tunestrand)
set(CPACK_PACKAGE_VENDOR "Tunestrand")
set(CPACK_PACKAGE_CONTACT "Tunestrand developers <tunestrand@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "playlist maker for file-manager selections")
set(CPACK_PACKAGE_DESCRIPTION "Select songs and folders in a file manager and invoke Tunestrand:
a window lists every audio file in the selection, to rearrange, save as an M3U playlist or
play at once in the preferred player. Works from Nautilus, Nemo, Caja, Dolphin, Thunar and
PCManFM-Qt, and writes playlists from the command line too.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program and the add-on link come from dpkg-shlibdeps; what they load at run
# time is named here: Qt's X11 platform plugin, and the MIME database that types the files.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/kit;${CMAKE_BINARY_DIR}/kit/qt;${CMAKE_BINARY_DIR}/addon")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, shared-mime-info")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, fonts-dejavu-core | fonts-freefont-ttf")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_SOURCE_DIR}/integration/debian/postinst;${CMAKE_SOURCE_DIR}/integration/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
