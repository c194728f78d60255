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
# The synopsis is the summary above; these lines are the long description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Velmora BMP to JPG turns Windows bitmaps (.bmp, .rle, .dib) into JPEG files,
from a small desktop window or from the command line, one file per run.
Between load and save it can rotate, resize, flip, adjust brightness,
contrast and gamma, make the picture grey, lay a frame and stamp a text or
picture watermark. The console mode reports failures in its exit status,
for bulk conversion with find, xargs or GNU parallel.")
# cpack works from wherever the build folder is now (copied or moved): the
# configuration names its folder as cpack reads it, not as it was written.
set(CPACK_INSTALL_CMAKE_PROJECTS "\${CMAKE_CURRENT_LIST_DIR};${PROJECT_NAME};ALL;/")
set(CPACK_PROJECT_CONFIG_FILE "\${CMAKE_CURRENT_LIST_DIR}/CPackRelocate.cmake")
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack_relocate.cmake.in ${PROJECT_BINARY_DIR}/CPackRelocate.cmake @ONLY)
# CPack runs ldconfig after installing any library below /usr/lib/*/; the
# program's modules are private, found by the program itself.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_without_ldconfig.cmake)
include(CPack)
