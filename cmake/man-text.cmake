# Windows has no man: there the install and the packages carry the manual
# pages rendered as plain text, share/doc/vesko/man/<page>.txt, with Windows
# line ends. groff (Debian's groff-base) renders them at build time
# (cmake/render-man.cmake); the text depends on the page alone, so that two
# builds give the same bytes. Included by cmake/packaging.cmake.
find_program(VESKO_GROFF groff)
if(NOT VESKO_GROFF)
  message(FATAL_ERROR "groff (Debian's groff-base) renders the manual pages of the Windows "
                      "packages, and it is missing")
endif()
set(vesko_text_pages)
foreach(page IN LISTS VESKO_MAN_PAGES)
  set(text ${CMAKE_BINARY_DIR}/man-text/${page}.txt)
  add_custom_command(OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -DGROFF=${VESKO_GROFF} -DPAGE=${PROJECT_SOURCE_DIR}/man/${page}
            -DVERSION=${PROJECT_VERSION} -DOUTPUT=${text} -P ${CMAKE_CURRENT_LIST_DIR}/render-man.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page} ${CMAKE_CURRENT_LIST_DIR}/render-man.cmake
    COMMENT "Rendering man/${page} as text" VERBATIM)
  list(APPEND vesko_text_pages ${text})
endforeach()
add_custom_target(man_text ALL DEPENDS ${vesko_text_pages})
install(FILES ${vesko_text_pages} DESTINATION ${CMAKE_INSTALL_DOCDIR}/man)
