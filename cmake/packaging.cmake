# Installing and packaging vesko, and the version resource of its Windows
# binaries. Included by the top CMakeLists.txt once every deliverable exists.
# The version number is the project's own (project(VERSION)), set once in the
# top CMakeLists.txt.
#
#   cmake --install build/native --prefix /usr/local --strip
#   cpack --config build/native/CPackConfig.cmake    # .tar.gz and .deb
#   cpack --config build/win32/CPackConfig.cmake     # .zip
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The folders an install makes are the same whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The programs that are installed and packaged, each with the description of
# its Windows version resource and its manual page man/<program>.1. A new
# program is one more line here.
set(vesko_program_descriptions
  sendreq   "Envoie une requete dans la boite aux lettres vesko"
  waitreply "Attend la reponse dans la boite aux lettres vesko"
  tavlen    "Attend un nombre de millisecondes"
  peekbox   "Montre le contenu d'une boite aux lettres sans le changer"
  ask       "Fait un echange entier dans la boite aux lettres vesko"
)
set(VESKO_PROGRAMS)
set(VESKO_MAN_PAGES)
set(description_of_vesko "Deux boites aux lettres en memoire partagee")
while(vesko_program_descriptions)
  list(POP_FRONT vesko_program_descriptions program description)
  list(APPEND VESKO_PROGRAMS ${program})
  list(APPEND VESKO_MAN_PAGES ${program}.1)
  set(description_of_${program} "${description}")
endwhile()
list(APPEND VESKO_MAN_PAGES vesko.3)

# What each program does, in English, from the NAME line of its manual page
# ("sendreq \- post a request into the mailbox vesko"), for the packages'
# descriptions, readme and changelog.
foreach(program IN LISTS VESKO_PROGRAMS)
  file(STRINGS man/${program}.1 name_line REGEX "^${program} \\\\- ")
  if(NOT name_line MATCHES "^${program} \\\\- (.+)$")
    message(FATAL_ERROR "man/${program}.1 has no NAME line \"${program} \\- ...\"")
  endif()
  set(summary_of_${program} "${CMAKE_MATCH_1}")
endforeach()

# Sets var to a line for each program: "<before><program><after>: <summary>".
function(vesko_program_lines var before after)
  set(lines)
  foreach(program IN LISTS VESKO_PROGRAMS)
    string(APPEND lines "${before}${program}${after}: ${summary_of_${program}}\n")
  endforeach()
  set(${var} "${lines}" PARENT_SCOPE)
endfunction()

# Windows: a version resource in each deliverable, generated from
# cmake/version.rc.in. Texts in ASCII, so that no code page matters.
if(WIN32)
  enable_language(RC)
  foreach(target IN LISTS VESKO_PROGRAMS ITEMS vesko)
    set(VESKO_RC_NAME ${target})
    set(VESKO_RC_DESCRIPTION "${description_of_${target}}")
    if(target STREQUAL "vesko")
      set(VESKO_RC_FILE vesko.dll)
      set(VESKO_RC_FILETYPE 0x2)   # VFT_DLL
    else()
      set(VESKO_RC_FILE ${target}.exe)
      set(VESKO_RC_FILETYPE 0x1)   # VFT_APP
    endif()
    configure_file(${CMAKE_CURRENT_LIST_DIR}/version.rc.in
                   ${CMAKE_BINARY_DIR}/version/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/version/${target}.rc)
  endforeach()
endif()

# Reproducible installs: strip dates the PE files it rewrites by
# SOURCE_DATE_EPOCH, set before anything is installed.
install(CODE "set(VESKO_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
include(\"${CMAKE_CURRENT_LIST_DIR}/source-date-epoch.cmake\")")

# bin/: the programs, and vesko.dll on Windows; lib/: libvesko.so with the
# libvesko-fork.so it needs beside it, or the import library libvesko.dll.a;
# include/: the library's header file set.
install(TARGETS ${VESKO_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(vesko_libraries vesko)
if(NOT WIN32)
  list(APPEND vesko_libraries vesko_fork)
endif()
install(TARGETS ${vesko_libraries} EXPORT vesko-targets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The examples, under the documentation's examples folder (Debian's place
# for them), laid out as in the sources: the C++ answering application with
# the CMakeLists.txt that builds it against the installed vesko, the Python
# one, and the example scripts of the platform.
set(vesko_examples_dir ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES examples/CMakeLists.txt examples/answering_app.cpp DESTINATION ${vesko_examples_dir})
install(PROGRAMS examples/python/vesko_answer.py DESTINATION ${vesko_examples_dir}/python)
if(WIN32)
  install(FILES examples/scripts/sendwait.bat examples/scripts/question.bat
          DESTINATION ${vesko_examples_dir}/scripts)
else()
  install(PROGRAMS examples/scripts/sendwait.sh examples/scripts/question.sh
          DESTINATION ${vesko_examples_dir}/scripts)
endif()

if(WIN32)
  # The Windows tree is one to unpack and try at once: the example answering
  # application beside the programs, and at its top README.txt, which says
  # what is there, how to try an exchange and how to build against it, and
  # the licence as LICENSE.txt, both with Windows line ends.
  install(TARGETS answering_app RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  vesko_program_lines(VESKO_README_PROGRAMS "  bin\\" ".exe")
  # NEWLINE_STYLE makes the template's lines end in CRLF, not those of the
  # text put in.
  string(REPLACE "\n" "\r\n" VESKO_README_PROGRAMS "${VESKO_README_PROGRAMS}")
  math(EXPR VESKO_README_BITS "${CMAKE_SIZEOF_VOID_P} * 8")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(VESKO_MINGW_TRIPLET x86_64-w64-mingw32)
  else()
    set(VESKO_MINGW_TRIPLET i686-w64-mingw32)
  endif()
  configure_file(cmake/windows/README.txt.in ${CMAKE_BINARY_DIR}/package/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${CMAKE_BINARY_DIR}/package/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/package/README.txt ${CMAKE_BINARY_DIR}/package/LICENSE.txt
          DESTINATION .)
else()
  # The example answering application, ready to run, as a program of the
  # package's own rather than a command on everybody's PATH (Debian's
  # libexec). It finds libvesko.so from its own place, wherever the tree is
  # unpacked. Its build tree's RUNPATH is relative to its place too, so that
  # the installed copy, whose RUNPATH is written over that one, has the same
  # bytes whatever the build folder.
  set(vesko_app_dir ${CMAKE_INSTALL_LIBEXECDIR}/vesko)
  file(RELATIVE_PATH app_to_lib /${vesko_app_dir} /${CMAKE_INSTALL_LIBDIR})
  set_target_properties(answering_app PROPERTIES INSTALL_RPATH "$ORIGIN/${app_to_lib}"
                        BUILD_RPATH_USE_ORIGIN ON)
  install(TARGETS answering_app RUNTIME DESTINATION ${vesko_app_dir})
  # The README of the installed tree, whose links lead to what is installed
  # beside it, and the licence.
  vesko_program_lines(VESKO_README_PROGRAMS "- `bin/" "`")
  configure_file(cmake/linux/README.md.in ${CMAKE_BINARY_DIR}/package/README.md @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/package/README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The CMake package: vesko-config.cmake with its version file (same major
# version, same pointer size) and the exported target vesko::vesko.
set(vesko_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vesko)
install(EXPORT vesko-targets NAMESPACE vesko:: DESTINATION ${vesko_package_dir})
configure_package_config_file(cmake/vesko-config.cmake.in
  ${CMAKE_BINARY_DIR}/package/vesko-config.cmake
  INSTALL_DESTINATION ${vesko_package_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/vesko-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/vesko-config.cmake
              ${CMAKE_BINARY_DIR}/package/vesko-config-version.cmake
        DESTINATION ${vesko_package_dir})

# Linux: vesko.pc for pkg-config, and the manual pages.
if(NOT WIN32)
  set(vesko_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH VESKO_PC_PREFIX /root/${vesko_pc_dir} /root)
  string(REGEX REPLACE "/$" "" VESKO_PC_PREFIX ${VESKO_PC_PREFIX})
  configure_file(cmake/vesko.pc.in ${CMAKE_BINARY_DIR}/package/vesko.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/package/vesko.pc DESTINATION ${vesko_pc_dir})
  # The installed pages carry the version in their footer, put in when they
  # are built (cmake/render-man.cmake).
  set(vesko_versioned_pages)
  foreach(page IN LISTS VESKO_MAN_PAGES)
    set(versioned ${CMAKE_BINARY_DIR}/man/${page})
    add_custom_command(OUTPUT ${versioned}
      COMMAND ${CMAKE_COMMAND} -DPAGE=${PROJECT_SOURCE_DIR}/man/${page} -DVERSION=${PROJECT_VERSION}
              -DOUTPUT=${versioned} -P ${CMAKE_CURRENT_LIST_DIR}/render-man.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/man/${page} ${CMAKE_CURRENT_LIST_DIR}/render-man.cmake
      COMMENT "Giving man/${page} its version" VERBATIM)
    list(APPEND vesko_versioned_pages ${versioned})
    string(REGEX REPLACE ".*\\." "" section ${page})
    install(FILES ${versioned} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${vesko_versioned_pages})
endif()

# Windows: the manual pages rendered as text (cmake/man-text.cmake).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/man-text.cmake)
endif()

# CPack: a .zip for each Windows build, a .tar.gz and a .deb on Linux, in
# build/<preset>/packages/. The binaries in every package are stripped; the
# build tree keeps its debug information.
set(CPACK_PACKAGE_NAME vesko)
set(CPACK_PACKAGE_VENDOR vesko)
set(VESKO_MAINTAINER "vesko developers <vesko@example.org>" CACHE STRING
    "The maintainer of the packages, with a mail address")
set(CPACK_PACKAGE_CONTACT "${VESKO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Mailbox in named shared memory between scripts and an answering application")
# The programs, one line each from their manual pages: lines that begin
# with a space are shown as they are.
vesko_program_lines(program_lines "  " "")
set(CPACK_PACKAGE_DESCRIPTION "\
Command-line scripts exchange short text messages with a long-running
answering application on the same machine through one named block of
shared memory of 32767 bytes, the mailbox vesko.

The scripts post a request with sendreq and collect the answer with
waitreply, or do both in one go with ask, which scripts running at the
same time can share. The answering application loads the vesko library
(libvesko.so), opens the mailbox by name, reads the requests and writes
the replies. The same programs and library exist for Windows, where the
mailbox is a named file mapping. The programs:
${program_lines}
The package holds the programs, the library with its C header, CMake
package and pkg-config file, the manual pages, and what it takes to try
an exchange at once: a ready example answering application in
/usr/libexec/vesko, its sources and one in Python, and example scripts.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
# Reproducible packages: cpack dates every file and package by
# SOURCE_DATE_EPOCH (cmake/cpack-options.cmake, cmake/cpack-stage.cmake),
# and the archives list their files in sorted order (cmake/cpack-repack.cmake).
set(CPACK_VESKO_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-options.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack-stage.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack-repack.cmake)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # The dependencies are those of the binaries, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # libvesko.so lies in the linker's search path: ldconfig runs after the
  # package is installed or removed.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
  # What Debian asks of a .deb on top of the install, and the binaries
  # without their .comment sections (cmake/cpack-stage.cmake).
  set(CPACK_VESKO_OBJCOPY ${CMAKE_OBJCOPY})
  set(CPACK_VESKO_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR}/debian)
  set(CPACK_VESKO_DOCDIR ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_VESKO_MANDIR ${CMAKE_INSTALL_MANDIR})
  set(CPACK_VESKO_LIBDIR ${CMAKE_INSTALL_LIBDIR})
  # The changelog's list of the programs, an item a line.
  vesko_program_lines(CPACK_VESKO_CHANGELOG_PROGRAMS "    - " "")
endif()
include(CPack)
