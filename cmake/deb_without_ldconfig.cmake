# Run by cpack after it has built the package (CPACK_POST_BUILD_SCRIPTS).
# CPack's Debian generator adds postinst and postrm scripts that run ldconfig
# whenever a library lies below /usr/lib/*/, also in a private folder such as
# /usr/lib/tarvex/, which ldconfig never reads. Those two scripts (and only
# when ldconfig is all they do) are taken out of the package again.
find_program(_tarvex_dpkg_deb dpkg-deb REQUIRED)
foreach(_tarvex_package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _tarvex_package MATCHES "\\.deb$")
    continue()
  endif()
  set(_tarvex_tree "${CPACK_TOPLEVEL_DIRECTORY}/without-ldconfig")
  file(REMOVE_RECURSE "${_tarvex_tree}")
  execute_process(COMMAND ${_tarvex_dpkg_deb} -R "${_tarvex_package}" "${_tarvex_tree}" COMMAND_ERROR_IS_FATAL ANY)
  set(_tarvex_changed FALSE)
  foreach(_tarvex_script postinst postrm)
    set(_tarvex_file "${_tarvex_tree}/DEBIAN/${_tarvex_script}")
    if(NOT EXISTS "${_tarvex_file}")
      continue()
    endif()
    file(STRINGS "${_tarvex_file}" _tarvex_lines)
    list(FILTER _tarvex_lines EXCLUDE REGEX "^(#!/bin/sh|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|[ \t]*ldconfig|fi|[ \t]*)$")
    if(NOT _tarvex_lines)
      file(REMOVE "${_tarvex_file}")
      set(_tarvex_changed TRUE)
    endif()
  endforeach()
  if(_tarvex_changed)
    execute_process(COMMAND ${_tarvex_dpkg_deb} --root-owner-group -Zgzip -b "${_tarvex_tree}" "${_tarvex_package}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE "${_tarvex_tree}")
endforeach()
