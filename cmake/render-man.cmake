# Gives one manual page its version, for the Linux install, or renders it
# with its version as plain ASCII text with Windows line ends, for the
# Windows install and packages (cmake/man-text.cmake):
#
#   cmake -DPAGE=man/sendreq.1 -DVERSION=1.0.0 -DOUTPUT=man/sendreq.1 -P render-man.cmake
#   cmake -DGROFF=groff -DPAGE=man/sendreq.1 -DVERSION=1.0.0 -DOUTPUT=sendreq.1.txt -P render-man.cmake
#
# A page's source names only the project in its footer (the fourth field of
# .TH, "vesko"), so that man -l shows a sensible footer in the source tree;
# the installed and rendered pages say "vesko VERSION" there. grotty writes
# no escape sequences and no overstriking (-P-cbou), so that the text reads
# the same in any editor. A groff warning fails the build.
cmake_minimum_required(VERSION 3.25)

file(READ ${PAGE} page)
string(REGEX REPLACE "^(\\.TH [^\n\"]+ \"[^\"\n]*\") \"vesko\"" "\\1 \"vesko ${VERSION}\""
       versioned "${page}")
if(versioned STREQUAL page)
  message(FATAL_ERROR "${PAGE} does not begin with .TH NAME SECTION \"DATE\" \"vesko\"")
endif()

if(NOT GROFF)
  file(WRITE ${OUTPUT} "${versioned}")
  return()
endif()
file(WRITE ${OUTPUT}.roff "${versioned}")
execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou -ww INPUT_FILE ${OUTPUT}.roff
                RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE errors)
file(REMOVE ${OUTPUT}.roff)
if(NOT status EQUAL 0 OR errors)
  message(FATAL_ERROR "groff could not render ${PAGE} (${status}):\n${errors}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
