# The packaging tests, run as cmake -P scripts by CTest:
#
#   MODE=install    cmake --install --strip into WORK/prefix; the installed
#                   files are exactly those expected and the binaries are
#                   stripped, while the build tree keeps its debug
#                   information; the installed example answering
#                   application's sources built with find_package(vesko)
#                   and, on Linux, with pkg-config's flags answer the
#                   installed sendreq and waitreply; the exchange that the
#                   installed README shows gives what it shows, and the
#                   README's links lead to installed files
#   MODE=cpack      cpack; each package unpacked on its own holds exactly the
#                   expected files, stripped (on Linux without .comment
#                   sections too), the example built from its sources
#                   against it answers the unpacked sendreq and waitreply,
#                   and the exchange its README shows gives what it shows;
#                   the .zip's own example answering application answers
#                   them too, so does the example built with the MinGW line
#                   of its README.txt, which imports no DLL of MinGW's, and
#                   its README.txt and LICENSE.txt have Windows line ends and
#                   the README names every program; the .deb's
#                   vesko.pc gives only -lvesko, its description and
#                   changelog name every program, and lintian finds no error
#                   and no warning in it
#   MODE=interop    64-bit Windows: a 32-bit build next to this one; a 64-bit
#                   example answers the 32-bit programs and a 32-bit example
#                   the 64-bit ones, through the same mailbox under one
#                   wineserver
#   MODE=reproduce  two builds of the deliverables with this build's settings,
#                   in two folders of different depths: their stripped
#                   installs and their packages are the same bytes
#
# Variables: BUILD_DIR, SOURCE_DIR, WORK, VERSION, LIBDIR and DOCDIR (relative),
# EXPECTED, EXPECTED_DEB and BINARIES (relative paths, joined by commas),
# PROGRAMS (the programs' names, joined by commas),
# OBJDUMP, GENERATOR, BUILD_TYPE; on Windows TOOLCHAIN, EMULATOR and, for
# interop, TOOLCHAIN32; on Linux CXX and, when they apply, LINTIAN and
# DEBUG_IN_BUILD_TREE (a build-tree binary that must keep its debug
# information).
cmake_minimum_required(VERSION 3.25)

set(here ${CMAKE_CURRENT_LIST_DIR})
string(REPLACE "," ";" EXPECTED "${EXPECTED}")
string(REPLACE "," ";" EXPECTED_DEB "${EXPECTED_DEB}")
string(REPLACE "," ";" BINARIES "${BINARIES}")
string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
set(cases ${here}/echo-cases.tsv)

# Runs a command and stops the test with its output when it fails.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# The tree under root holds the expected files and nothing else (the
# exported targets' per-configuration file aside), and its binaries are
# stripped.
function(check_tree root expected)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
  foreach(path IN LISTS expected)
    if(NOT EXISTS ${root}/${path})
      message(FATAL_ERROR "${root}: ${path} is missing")
    endif()
  endforeach()
  foreach(path IN LISTS found)
    if(NOT path IN_LIST expected AND NOT path MATCHES "/cmake/vesko/vesko-targets-[a-z]+\\.cmake$")
      message(FATAL_ERROR "${root}: ${path} is not expected there")
    endif()
  endforeach()
  foreach(path IN LISTS BINARIES)
    check_stripped(${root}/${path} yes)
  endforeach()
  foreach(path IN LISTS expected)
    if(path MATCHES "/man/([^/]+)\\.([1-9])\\.txt$")
      check_text_page(${root}/${path} ${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    endif()
  endforeach()
endfunction()

# A manual page rendered as text for Windows: plain ASCII (no escape
# sequence, no overstriking), Windows line ends, the page's own header and
# the version in its footer. file(READ) drops carriage returns: the bytes
# are checked in hexadecimal, one "hh " per byte.
function(check_text_page file page section)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "xx${hex}")
  file(READ ${file} text)
  string(TOUPPER "${page}(${section})" header)
  string(REGEX REPLACE "^\n+" "" body "${text}")
  string(FIND "${body}" "${header} " header_at)
  string(FIND "${text}" "\nNAME\n" name_at)
  string(FIND "${text}" "\nvesko ${VERSION} " footer_at)
  if(bytes MATCHES " (08|1b) ")
    message(FATAL_ERROR "${file}: escape sequences or overstriking in the text")
  elseif(bytes MATCHES "(0[^d]|[^0].) 0a ")
    message(FATAL_ERROR "${file}: a line that does not end with CR LF")
  elseif(NOT header_at EQUAL 0 OR name_at EQUAL -1)
    message(FATAL_ERROR "${file}: not the page ${header} with its NAME section")
  elseif(footer_at EQUAL -1)
    message(FATAL_ERROR "${file}: no \"vesko ${VERSION}\" in the footer")
  endif()
endfunction()

# A stripped binary has no symbol table and no debug section; an unstripped
# one (stripped "no") has its debug information.
function(check_stripped file stripped)
  run("${OBJDUMP} -h -t ${file}" ${OBJDUMP} -h -t ${file})
  string(REGEX MATCHALL "\n *[0-9]+ (\\.z?debug_[a-z_]+)" debug "${run_output}")
  if(stripped AND (debug OR NOT run_output MATCHES "SYMBOL TABLE:\nno symbols"))
    message(FATAL_ERROR "${file} is not stripped: ${debug}")
  elseif(NOT stripped AND NOT run_output MATCHES "\\.debug_info")
    message(FATAL_ERROR "${file} has no debug information")
  endif()
endfunction()

# The packaged Linux binaries under root have no .comment section, which
# would hold only the compiler's version.
function(check_no_comment root)
  foreach(path IN LISTS BINARIES)
    run("${OBJDUMP} -h ${path}" ${OBJDUMP} -h ${root}/${path})
    if(run_output MATCHES " \\.comment ")
      message(FATAL_ERROR "${root}/${path} has a .comment section")
    endif()
  endforeach()
endfunction()

# Every program is named in text, which tells what.
function(check_names_programs text what)
  foreach(program IN LISTS PROGRAMS)
    if(NOT text MATCHES "(^|[^a-z])${program}([^a-z]|$)")
      message(FATAL_ERROR "${what} doesn't name ${program}:\n${text}")
    endif()
  endforeach()
endfunction()

# Builds the example answering application from the sources installed
# under root (DOCDIR/examples) against the vesko installed there, in dir,
# with toolchain (empty: natively), as a user builds an application of an
# installed vesko, with CMAKE_PREFIX_PATH as the READMEs say. Sets host to
# the program.
function(build_host root dir toolchain)
  file(REMOVE_RECURSE ${dir})
  set(find -DCMAKE_PREFIX_PATH=${root})
  if(toolchain)
    list(APPEND find -DCMAKE_TOOLCHAIN_FILE=${toolchain})
  endif()
  run("configuring the example against ${root}"
      ${CMAKE_COMMAND} -S ${root}/${DOCDIR}/examples -B ${dir} -G ${GENERATOR}
      -DCMAKE_BUILD_TYPE=Release -DVESKO_EXPECTED_VERSION=${VERSION} ${find})
  run("building the example against ${root}" ${CMAKE_COMMAND} --build ${dir})
  if(toolchain)
    set(host ${dir}/answering_app.exe PARENT_SCOPE)
  else()
    set(host ${dir}/answering_app PARENT_SCOPE)
  endif()
endfunction()

# Request/reply exchanges between host and the programs in bin. The host is
# stopped as Ctrl+C stops it, which a SIGINT is under Wine too.
function(exchange host bin)
  if(EMULATOR)
    set(emulator --run ${EMULATOR})
  endif()
  run("the exchange between ${host} and ${bin}"
      bash ${here}/exchange.sh ${emulator} --stop-with INT ${bin} ${cases} -- ${host})
  message(STATUS "${run_output}")
endfunction()

# The exchange that the README of the tree under root shows, tried there
# as it says (tests/package/readme_exchange.sh); the Linux README's links
# lead to files installed beside it. The .deb's README is compressed.
function(try_readme root)
  if(EMULATOR)
    run("the exchange of ${root}/README.txt"
        bash ${here}/readme_exchange.sh --run ${EMULATOR} ${root} ${root}/README.txt)
    message(STATUS "${run_output}")
    return()
  endif()
  set(doc ${root}/${DOCDIR})
  set(readme ${doc}/README.md)
  if(EXISTS ${doc}/README.md.gz)
    set(readme ${WORK}/README.md)
    run("gzip -dc README.md.gz" sh -c "gzip -dc \"$1\" >\"$2\"" gzip ${doc}/README.md.gz ${readme})
  endif()
  # A list can't hold "]": each link's target is found behind a "<" instead.
  file(READ ${readme} text)
  string(REPLACE "](" "<" text "${text}")
  string(REGEX MATCHALL "<[^)<>]+\\)" links "${text}")
  if(NOT links)
    message(FATAL_ERROR "${readme} has no links")
  endif()
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^<(.*)\\)$" "\\1" target "${link}")
    if(NOT EXISTS ${doc}/${target})
      message(FATAL_ERROR "${readme} links to ${target}, which is not installed beside it")
    endif()
  endforeach()
  run("the exchange of ${readme}" bash ${here}/readme_exchange.sh ${root} ${readme})
  message(STATUS "${run_output}")
endfunction()

# The example built in root with the MinGW line of root/README.txt, the
# source being the installed example's, answers the programs, and imports
# only KERNEL32.dll, msvcrt.dll and vesko.dll.
function(build_with_readme_line root)
  file(STRINGS ${root}/README.txt lines REGEX "-g\\+\\+ .*libvesko")
  list(LENGTH lines count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${root}/README.txt: not one MinGW line but ${count}: ${lines}")
  endif()
  string(STRIP "${lines}" line)
  string(REPLACE "\\" "/" line "${line}")
  string(REPLACE " my_app.cpp " " ${DOCDIR}/examples/answering_app.cpp " line "${line}")
  separate_arguments(command UNIX_COMMAND "${line}")
  execute_process(COMMAND ${command} WORKING_DIRECTORY ${root}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "README.txt's line, ${line}, failed (${status}):\n${out}")
  endif()
  set(program ${root}/bin/my_app.exe)
  run("${OBJDUMP} -p my_app.exe" ${OBJDUMP} -p ${program})
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${run_output}")
  list(SORT imports CASE INSENSITIVE)
  if(NOT imports STREQUAL "DLL Name: KERNEL32.dll;DLL Name: msvcrt.dll;DLL Name: vesko.dll")
    message(FATAL_ERROR "README.txt's line makes a program that imports ${imports}")
  endif()
  exchange(${program} ${root}/bin)
  file(REMOVE ${program})
endfunction()

if(MODE STREQUAL "install")
  file(REMOVE_RECURSE ${WORK})
  set(prefix ${WORK}/prefix)
  run("cmake --install --strip" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --strip)
  check_tree(${prefix} "${EXPECTED}")
  if(DEBUG_IN_BUILD_TREE)
    check_stripped(${DEBUG_IN_BUILD_TREE} no)
  endif()
  build_host(${prefix} ${WORK}/host-cmake "${TOOLCHAIN}")
  exchange(${host} ${prefix}/bin)
  try_readme(${prefix})

  if(NOT TOOLCHAIN)
    set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
    run("pkg-config --modversion vesko" pkg-config --modversion vesko)
    string(STRIP "${run_output}" found_version)
    if(NOT found_version STREQUAL VERSION)
      message(FATAL_ERROR "vesko.pc says version ${found_version}, not ${VERSION}")
    endif()
    run("pkg-config --cflags --libs vesko" pkg-config --cflags --libs vesko)
    separate_arguments(flags UNIX_COMMAND "${run_output}")
    # pkg-config escapes a blank in a path with a backslash, as a shell
    # reads it, in a variable too.
    run("pkg-config --variable=libdir vesko" pkg-config --variable=libdir vesko)
    separate_arguments(libdir UNIX_COMMAND "${run_output}")
    run("building the example with pkg-config's flags"
        ${CXX} -std=c++17 -o ${WORK}/host-pc ${prefix}/${DOCDIR}/examples/answering_app.cpp ${flags}
        -Wl,-rpath,${libdir})
    exchange(${WORK}/host-pc ${prefix}/bin)
  endif()

elseif(MODE STREQUAL "cpack")
  file(REMOVE_RECURSE ${WORK})
  run("cpack" cpack --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK}/packages)
  file(GLOB packages ${WORK}/packages/*.zip ${WORK}/packages/*.tar.gz ${WORK}/packages/*.deb)
  if(NOT packages)
    message(FATAL_ERROR "cpack made no package:\n${run_output}")
  endif()
  foreach(package IN LISTS packages)
    get_filename_component(name ${package} NAME)
    message(STATUS "checking ${name}")
    set(unpacked ${WORK}/unpacked/${name})
    file(MAKE_DIRECTORY ${unpacked})
    if(name MATCHES "\\.deb$")
      run("dpkg-deb -f ${name}" dpkg-deb -f ${package} Package Version)
      if(NOT run_output MATCHES "Package: vesko\nVersion: ${VERSION}\n")
        message(FATAL_ERROR "${name}: its control fields are\n${run_output}")
      endif()
      run("dpkg-deb -x ${name}" dpkg-deb -x ${package} ${unpacked})
      set(root ${unpacked}/usr)
      set(expected "${EXPECTED_DEB}")
      run("dpkg-deb -f ${name} Description" dpkg-deb -f ${package} Description)
      check_names_programs("${run_output}" "${name}'s description")
      run("gzip -dc changelog.gz" gzip -dc ${root}/share/doc/vesko/changelog.gz)
      check_names_programs("${run_output}" "${name}'s changelog")
      # Installed in /usr, whose folders the compiler and linker search
      # already: no -I, no -L.
      set(ENV{PKG_CONFIG_PATH} ${root}/${LIBDIR}/pkgconfig)
      run("pkg-config --cflags --libs vesko" pkg-config --cflags --libs vesko)
      string(STRIP "${run_output}" flags)
      if(NOT flags STREQUAL "-lvesko")
        message(FATAL_ERROR "${name}: pkg-config --cflags --libs vesko gives \"${flags}\"")
      endif()
      if(LINTIAN)
        # Informational tags are shown, not failed on.
        execute_process(COMMAND ${LINTIAN} --fail-on error,warning --display-info --pedantic ${package}
                        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE errors)
        if(NOT status EQUAL 0)
          message(FATAL_ERROR "lintian ${name} (${status}):\n${out}${errors}")
        endif()
        message(STATUS "lintian ${name}: ${out}")
      endif()
    else()
      run("unpacking ${name}" ${CMAKE_COMMAND} -E chdir ${unpacked} ${CMAKE_COMMAND} -E tar xf ${package})
      file(GLOB root ${unpacked}/*)
      list(LENGTH root tops)
      if(NOT tops EQUAL 1)
        message(FATAL_ERROR "${name} has ${tops} top-level entries, not one folder")
      endif()
      set(expected "${EXPECTED}")
    endif()
    check_tree(${root} "${expected}")
    if(NOT TOOLCHAIN)
      check_no_comment(${root})
    endif()
    build_host(${root} ${WORK}/host-${name} "${TOOLCHAIN}")
    exchange(${host} ${root}/bin)
    try_readme(${root})
    if(name MATCHES "\\.zip$")
      # Text files for Windows: every line ends in CRLF.
      # (file(READ) drops carriage returns: the bytes are read as hex.)
      foreach(text README.txt LICENSE.txt)
        file(READ ${root}/${text} bytes HEX)
        string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
        string(REGEX MATCHALL "0a " line_feeds "${bytes}")
        string(REGEX MATCHALL "0d 0a " crlfs "${bytes}")
        list(LENGTH line_feeds lines)
        list(LENGTH crlfs crlf_lines)
        if(lines EQUAL 0 OR NOT crlf_lines EQUAL lines)
          message(FATAL_ERROR "${name}: ${text} has ${lines} lines, ${crlf_lines} ending in CRLF")
        endif()
      endforeach()
      file(READ ${root}/README.txt content)
      check_names_programs("${content}" "${name}'s README.txt")
      # What README.txt says to try: the packaged example application
      # answers the packaged programs.
      run("the exchange between the packaged answering_app.exe and ${root}/bin"
          bash ${here}/exchange.sh --run ${EMULATOR} --stop-with INT ${root}/bin ${cases}
          -- ${root}/bin/answering_app.exe)
      message(STATUS "${run_output}")
      build_with_readme_line(${root})
    endif()
  endforeach()

elseif(MODE STREQUAL "interop")
  # The 32-bit build is kept between runs, so that a rerun only relinks.
  file(REMOVE_RECURSE ${WORK}/p64 ${WORK}/p32)
  set(build32 ${WORK}/build32)
  run("configuring the 32-bit build"
      ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build32} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN32} -DBUILD_TESTING=OFF)
  run("building the 32-bit build" ${CMAKE_COMMAND} --build ${build32})
  run("installing the 32-bit build" ${CMAKE_COMMAND} --install ${build32} --prefix ${WORK}/p32)
  run("installing this build" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/p64)
  build_host(${WORK}/p64 ${WORK}/host64 "${TOOLCHAIN}")
  set(host64 ${host})
  build_host(${WORK}/p32 ${WORK}/host32 "${TOOLCHAIN32}")
  set(host32 ${host})
  exchange(${host64} ${WORK}/p32/bin)
  exchange(${host32} ${WORK}/p64/bin)

elseif(MODE STREQUAL "reproduce")
  # The second build lies deeper, under another name, so that neither the
  # build folder's path nor its length can reach the bytes.
  file(REMOVE_RECURSE ${WORK})
  # Both builds take the date of one commit, even when another is made
  # while they run.
  set(VESKO_SOURCE_DIR ${SOURCE_DIR})
  include(${SOURCE_DIR}/cmake/source-date-epoch.cmake)
  set(builds ${WORK}/a ${WORK}/another/build-b)
  if(TOOLCHAIN)
    set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
  endif()
  foreach(build IN LISTS builds)
    run("configuring ${build}" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
        -DCMAKE_BUILD_TYPE=${BUILD_TYPE} ${toolchain} -DBUILD_TESTING=OFF)
    run("building ${build}" ${CMAKE_COMMAND} --build ${build})
    run("installing ${build}" ${CMAKE_COMMAND} --install ${build} --prefix ${build}/stage --strip)
    run("packaging ${build}" ${CMAKE_COMMAND} -E chdir ${build} cpack)
  endforeach()
  list(GET builds 0 a)
  list(GET builds 1 b)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${a}/stage ${a}/stage/*)
  file(GLOB_RECURSE files_b LIST_DIRECTORIES false RELATIVE ${b}/stage ${b}/stage/*)
  if(NOT files STREQUAL files_b)
    message(FATAL_ERROR "the two installs hold different files:\n${files}\n${files_b}")
  endif()
  foreach(path IN LISTS EXPECTED)
    if(NOT path IN_LIST files)
      message(FATAL_ERROR "${a}/stage: ${path} is missing")
    endif()
  endforeach()
  file(GLOB packages RELATIVE ${a}/packages ${a}/packages/*.zip ${a}/packages/*.tar.gz
       ${a}/packages/*.deb)
  if(NOT packages)
    message(FATAL_ERROR "cpack made no package in ${a}/packages")
  endif()
  set(differ)
  foreach(path IN LISTS files)
    file(SHA256 ${a}/stage/${path} sum_a)
    file(SHA256 ${b}/stage/${path} sum_b)
    if(NOT sum_a STREQUAL sum_b)
      list(APPEND differ ${path})
    endif()
  endforeach()
  foreach(package IN LISTS packages)
    file(SHA256 ${a}/packages/${package} sum_a)
    if(NOT EXISTS ${b}/packages/${package})
      list(APPEND differ ${package})
      continue()
    endif()
    file(SHA256 ${b}/packages/${package} sum_b)
    if(NOT sum_a STREQUAL sum_b)
      list(APPEND differ ${package})
    endif()
    message(STATUS "${package} ${sum_a}")
  endforeach()
  if(differ)
    message(FATAL_ERROR "not the same bytes in ${a} and ${b}: ${differ}")
  endif()
  list(LENGTH files count)
  message(STATUS "the same bytes: ${count} installed files and ${packages}")

else()
  message(FATAL_ERROR "MODE must be install, cpack, interop or reproduce")
endif()
