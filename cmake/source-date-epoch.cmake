# Sets the environment's SOURCE_DATE_EPOCH, unless it is set already, to the
# date of the last commit of the source tree VESKO_SOURCE_DIR; with neither,
# leaves it unset and says so. Included by cpack (cmake/cpack-options.cmake)
# and by cmake --install, before they strip or pack anything: strip dates
# the PE files it rewrites, and cpack dates the packages, by it.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${VESKO_SOURCE_DIR}" log -1 --format=%ct
                  RESULT_VARIABLE status OUTPUT_VARIABLE epoch ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(status EQUAL 0 AND epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  else()
    message(STATUS "Neither SOURCE_DATE_EPOCH nor a git checkout: "
                    "the stripped PE files and the packages carry today's date")
  endif()
endif()
