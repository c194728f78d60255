# Renders one icon theme and packs it as a zip archive.
# In: RSVG_CONVERT SOURCE_DIR STYLE THEME_NAME ICON_NAMES STAGE ARCHIVE.
#
# The archive holds "theme.cfg", icons/<name>_<size>.png for every icon at each
# toolbar size and buttons/<name>.png for the large buttons. The "Icons" lines
# name the stem only, so one line serves every size.

set(sizes 16 24 32 48 64)

function(render svg size png)
  execute_process(
    COMMAND ${RSVG_CONVERT} --stylesheet=${STYLE} --width=${size} --height=${size}
            --output=${png} ${svg}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "rsvg-convert failed on ${svg} at ${size} px")
  endif()
endfunction()

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/icons ${STAGE}/buttons)

set(entries theme.cfg)
set(cfg "[Theme]\r\nName=${THEME_NAME}\r\n\r\n[Buttons]\r\n")
foreach(button Convert InFiles InFolder)
  string(TOLOWER ${button} lower)
  if(button STREQUAL "Convert")
    render(${SOURCE_DIR}/buttons/Convert.svg 64 ${STAGE}/buttons/${lower}.png)
  else()
    render(${SOURCE_DIR}/icons/${button}.svg 48 ${STAGE}/buttons/${lower}.png)
  endif()
  string(APPEND cfg "${button}=buttons/${lower}.png\r\n")
  list(APPEND entries buttons/${lower}.png)
endforeach()

string(APPEND cfg "\r\n[Icons]\r\n")
foreach(icon ${ICON_NAMES})
  string(TOLOWER ${icon} lower)
  foreach(size ${sizes})
    render(${SOURCE_DIR}/icons/${icon}.svg ${size} ${STAGE}/icons/${lower}_${size}.png)
    list(APPEND entries icons/${lower}_${size}.png)
  endforeach()
  string(APPEND cfg "${icon}=icons/${lower}\r\n")
endforeach()
file(WRITE ${STAGE}/theme.cfg "${cfg}")

get_filename_component(archive_folder ${ARCHIVE} DIRECTORY)
file(MAKE_DIRECTORY ${archive_folder})
file(REMOVE ${ARCHIVE})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${ARCHIVE} --format=zip --mtime=2024-01-01 -- ${entries}
  WORKING_DIRECTORY ${STAGE}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not pack ${ARCHIVE}")
endif()
