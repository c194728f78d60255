# Where an installed tarvex keeps its parts (GNUInstallDirs), and the same
# places as paths relative to the executable's folder: the program finds its
# modules and data from its own location, so an installed tree can be moved
# (DESTDIR, dpkg -x) and still works. Included before the sources.
include(GNUInstallDirs)

# Private modules (libtarvex_draw.so, libtarvex_ui.so): no other program links them.
set(TARVEX_INSTALL_MODULEDIR "lib/tarvex" CACHE STRING "Folder of the program's modules, below the prefix")
set(TARVEX_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/tarvex")
set(TARVEX_INSTALL_DOCDIR "${CMAKE_INSTALL_DOCDIR}")

# "folder below the prefix" -> the same folder seen from <prefix>/<bindir>/, ending in "/".
function(tarvex_from_bindir out folder)
  set(root "/tarvex-prefix")
  file(RELATIVE_PATH relative "${root}/${CMAKE_INSTALL_BINDIR}" "${root}/${folder}")
  set(${out} "${relative}/" PARENT_SCOPE)
endfunction()

tarvex_from_bindir(TARVEX_MODULEDIR_FROM_BIN "${TARVEX_INSTALL_MODULEDIR}")
tarvex_from_bindir(TARVEX_DATADIR_FROM_BIN "${TARVEX_INSTALL_DATADIR}")
tarvex_from_bindir(TARVEX_DOCDIR_FROM_BIN "${TARVEX_INSTALL_DOCDIR}")
