# Install rules that belong to no one folder, and the Debian package.
# Each target's own rule sits beside the target (src/, src/draw/, gfx/, doc/,
# data/); the folders this file reads are in cmake/install_dirs.cmake.

# The desktop module is defined in src/ui/.
if(TARGET tarvex_ui_module)
  install(TARGETS tarvex_ui_module LIBRARY DESTINATION ${TARVEX_INSTALL_MODULEDIR})
endif()

install(FILES README.md DESTINATION ${TARVEX_INSTALL_DOCDIR})

# cpack -G DEB (in the build folder) writes tarvex_<version>_<arch>.deb. Its
# dependencies are read from the shared libraries the executable and its
# modules link (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvex)
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Convert Windows bitmaps to JPEG files")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velmora <support@velmora.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Manual command and the web commands hand their targets to xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Convert Windows bitmaps to JPEG files
 Velmora BMP to JPG turns Windows bitmaps (.bmp, .rle, .dib) into JPEG files,
 from a small desktop window or from the command line. Between load and save it
 can rotate, resize, flip, adjust colours, lay a frame and stamp a watermark.
 The console mode reports failures in its exit status, for bulk conversion with
 find, xargs or GNU parallel.")
include(CPack)
