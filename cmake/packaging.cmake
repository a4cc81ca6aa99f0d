# Installing and packaging vesko, and the version resource of its Windows
# binaries. Included at the end of the top CMakeLists.txt, once every target
# exists. The version number is the project's own (project(VERSION)), set
# once in the top CMakeLists.txt.
#
#   cmake --install build/native --prefix /usr/local
#   cpack --config build/native/CPackConfig.cmake    # .tar.gz and .deb
#   cpack --config build/win32/CPackConfig.cmake     # .zip
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(vesko_programs sendreq waitreply tavlen peekbox)

# Windows: a version resource in each deliverable, generated from
# cmake/version.rc.in. Texts in ASCII, so that no code page matters.
if(WIN32)
  enable_language(RC)
  set(vesko_description_sendreq "Envoie une requete dans la boite aux lettres vesko")
  set(vesko_description_waitreply "Attend la reponse dans la boite aux lettres vesko")
  set(vesko_description_tavlen "Attend un nombre de millisecondes")
  set(vesko_description_peekbox "Montre le contenu d'une boite aux lettres sans le changer")
  set(vesko_description_vesko "Deux boites aux lettres en memoire partagee")
  foreach(target IN LISTS vesko_programs ITEMS vesko)
    set(VESKO_RC_NAME ${target})
    set(VESKO_RC_DESCRIPTION "${vesko_description_${target}}")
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

# The library's header folder is the source tree's while building, and the
# installed include/ for whoever finds the package.
set_property(TARGET vesko PROPERTY INTERFACE_INCLUDE_DIRECTORIES
             $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/library>)
target_include_directories(vesko INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

# bin/: the programs, and vesko.dll on Windows; lib/: libvesko.so, or the
# import library libvesko.dll.a.
install(TARGETS ${vesko_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vesko EXPORT vesko-targets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES library/vesko.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(PROGRAMS examples/python/vesko_answer.py DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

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
  # The pages carry the version, put in when they are configured.
  set(VERSION ${PROJECT_VERSION})
  foreach(page sendreq.1 waitreply.1 tavlen.1 peekbox.1 vesko.3)
    configure_file(man/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
    string(REGEX REPLACE ".*\\." "" section ${page})
    install(FILES ${CMAKE_BINARY_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endforeach()
endif()

# CPack: a .zip for each Windows build, a .tar.gz and a .deb on Linux, in
# build/<preset>/packages/.
set(CPACK_PACKAGE_NAME vesko)
set(CPACK_PACKAGE_VENDOR vesko)
set(CPACK_PACKAGE_CONTACT "vesko developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Mailbox in named shared memory between scripts and an answering application")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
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
  # The C++ runtime is linked in: the C library is all the binaries need.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()
include(CPack)

if(BUILD_TESTING)
  add_subdirectory(tests/package)
endif()
