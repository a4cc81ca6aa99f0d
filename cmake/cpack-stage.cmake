# Run by cpack on the staged files of each package, before it packs them
# (CPACK_PRE_BUILD_SCRIPTS).
#
# The .deb gets what Debian asks of a package on top of the install: its
# copyright file (the licence in Debian's machine-readable form), its
# changelog, the README and the manual pages compressed with gzip -9n (no
# name, no date), lintian's overrides, and a vesko.pc that names its prefix,
# /usr, instead of finding it from its own place, so that pkg-config gives
# only -lvesko; the licence file itself then goes, as the copyright file
# holds it. The Linux packages: the binaries lose their .comment sections,
# which hold only the compiler's version. Every package: each staged file,
# folder and link is dated SOURCE_DATE_EPOCH (cmake/cpack-options.cmake), so
# that the archive records no build time.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status}): ${errors}")
  endif()
endfunction()

# The permissions of every file this script makes, whatever the umask.
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Compresses source into target with no name and no date in the header.
function(gzip_into source target)
  run(sh -c "gzip -9n -c \"$1\" >\"$2\"" gzip "${source}" "${target}")
  file(CHMOD ${target} PERMISSIONS ${readable})
endfunction()

if(CPACK_GENERATOR STREQUAL "DEB")
  set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
  set(doc ${root}/${CPACK_VESKO_DOCDIR})
  set(debian ${CPACK_VESKO_DEBIAN_DIR})

  # The changelog's latest entry must be this version's. Its list of the
  # programs comes from the build's.
  file(STRINGS ${debian}/changelog.in top LIMIT_COUNT 1)
  if(NOT top MATCHES "^vesko \\(${CPACK_PACKAGE_VERSION}\\) ")
    message(FATAL_ERROR "${debian}/changelog.in: its latest entry is not "
                        "${CPACK_PACKAGE_VERSION}: ${top}")
  endif()
  set(VESKO_CHANGELOG_PROGRAMS "${CPACK_VESKO_CHANGELOG_PROGRAMS}")
  configure_file(${debian}/changelog.in ${CPACK_TEMPORARY_DIRECTORY}.changelog @ONLY)
  gzip_into(${CPACK_TEMPORARY_DIRECTORY}.changelog ${doc}/changelog.gz)
  file(REMOVE ${CPACK_TEMPORARY_DIRECTORY}.changelog)
  gzip_into(${doc}/README.md ${doc}/README.md.gz)
  file(REMOVE ${doc}/README.md)

  set(pc ${root}/${CPACK_VESKO_LIBDIR}/pkgconfig/vesko.pc)
  file(READ ${pc} text)
  string(REGEX REPLACE "\nprefix=[^\n]*" "\nprefix=${CPACK_PACKAGING_INSTALL_PREFIX}" text "${text}")
  file(WRITE ${pc} "${text}")

  # The copyright file: the holders and the text of LICENSE, whose lines
  # become continuation lines (a blank one is " .").
  file(READ ${doc}/LICENSE license)
  if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n+(.+[^\n])\n*$")
    message(FATAL_ERROR "LICENSE: no copyright line followed by the licence")
  endif()
  set(copyright_holders ${CMAKE_MATCH_1})
  string(REGEX REPLACE "\n\n" "\n.\n" license_text "${CMAKE_MATCH_2}")
  string(REGEX REPLACE "\n" "\n " license_text " ${license_text}")
  configure_file(${debian}/copyright.in ${doc}/copyright @ONLY FILE_PERMISSIONS ${readable})
  file(REMOVE ${doc}/LICENSE)

  file(GLOB_RECURSE pages ${root}/${CPACK_VESKO_MANDIR}/*)
  foreach(page IN LISTS pages)
    gzip_into(${page} ${page}.gz)
    file(REMOVE ${page})
  endforeach()

  set(overrides ${root}/share/lintian/overrides)
  file(MAKE_DIRECTORY ${overrides})
  file(CHMOD ${root}/share/lintian ${overrides} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  configure_file(${debian}/lintian-overrides ${overrides}/vesko COPYONLY FILE_PERMISSIONS ${readable})
endif()

if(CPACK_GENERATOR MATCHES "^(DEB|TGZ)$")
  file(GLOB_RECURSE staged LIST_DIRECTORIES false ${CPACK_TEMPORARY_DIRECTORY}/*)
  foreach(file IN LISTS staged)
    file(READ ${file} magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46" AND NOT IS_SYMLINK ${file})
      run(${CPACK_VESKO_OBJCOPY} --remove-section=.comment ${file})
    endif()
  endforeach()
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  run(find ${CPACK_TEMPORARY_DIRECTORY} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +)
endif()
