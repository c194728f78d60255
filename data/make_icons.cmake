# The program's icon for the desktop: the program picture of gfx/ with the
# built-in stylesheet written into it (a scalable icon must stand alone), and
# PNG renderings of it at the hicolor sizes.
# In: RSVG_CONVERT SVG STYLE OUT SIZES.

file(READ ${SVG} svg)
file(READ ${STYLE} style)
string(REGEX REPLACE "(<svg[^>]*>)" "\\1\n<style><![CDATA[\n${style}]]></style>" svg "${svg}")
file(MAKE_DIRECTORY ${OUT}/scalable/apps)
file(WRITE ${OUT}/scalable/apps/tarvex.svg "${svg}")

foreach(size ${SIZES})
  file(MAKE_DIRECTORY ${OUT}/${size}x${size}/apps)
  execute_process(
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size}
            --output=${OUT}/${size}x${size}/apps/tarvex.png ${OUT}/scalable/apps/tarvex.svg
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "rsvg-convert failed on the program icon at ${size} px")
  endif()
endforeach()
