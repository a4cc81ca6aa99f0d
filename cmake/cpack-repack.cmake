# Run by cpack on the packages it made (CPACK_POST_BUILD_SCRIPTS).
#
# cpack stores the files of a .tar.gz or .zip in the order the file system
# lists them, which differs from one file system to another, and under the
# user who made them. Each such archive is made again here from the same
# staged files, in sorted order and, in a .tar.gz, owned by root, so that
# its bytes depend on the files alone (a .zip still records the user's
# numeric ids, as cmake's zip writer does). The .deb is left as cpack made it: it
# sorts its files and gives them to root itself.
cmake_minimum_required(VERSION 3.25)

if(NOT CPACK_GENERATOR MATCHES "^(TGZ|ZIP)$")
  return()
endif()

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${parent}
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status}): ${errors}")
  endif()
endfunction()

# The staged tree is the archive's one top-level folder.
get_filename_component(top ${CPACK_TEMPORARY_DIRECTORY} NAME)
get_filename_component(parent ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE ${package})
  if(CPACK_GENERATOR STREQUAL "TGZ")
    string(REGEX REPLACE "\\.gz$" "" tarball ${package})
    run(tar --sort=name --owner=0 --group=0 --numeric-owner --format=gnu
        -cf ${tarball} ${top})
    run(gzip -9n ${tarball})
  else()
    # A .zip needs no entries for its folders: its files, sorted. Its dates
    # are local times, written here in UTC.
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${parent} ${parent}/${top}/*)
    list(SORT files)
    run(${CMAKE_COMMAND} -E env TZ=UTC ${CMAKE_COMMAND} -E tar cf ${package} --format=zip -- ${files})
  endif()
endforeach()
