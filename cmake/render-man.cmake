# Renders one manual page as plain ASCII text with Windows line ends, for
# the Windows install and packages (cmake/man-text.cmake):
#
#   cmake -DGROFF=groff -DPAGE=man/sendreq.1 -DVERSION=1.0.0 -DOUTPUT=sendreq.1.txt -P render-man.cmake
#
# The page gets its version as the Linux install gives it. grotty writes no
# escape sequences and no overstriking (-P-cbou), so that the text reads the
# same in any editor. A groff warning fails the build.
cmake_minimum_required(VERSION 3.25)

configure_file(${PAGE} ${OUTPUT}.roff @ONLY)
execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou -ww INPUT_FILE ${OUTPUT}.roff
                RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE errors)
file(REMOVE ${OUTPUT}.roff)
if(NOT status EQUAL 0 OR errors)
  message(FATAL_ERROR "groff could not render ${PAGE} (${status}):\n${errors}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
