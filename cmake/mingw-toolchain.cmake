# What both MinGW-w64 toolchains share; each sets VESKO_MINGW_TRIPLET and
# VESKO_WINE_RUNNER, then includes this file.
#
# The -posix compilers use the POSIX thread model: GoogleTest needs std::mutex,
# which the default win32 thread model of MinGW-w64 lacks. The top CMakeLists
# links everything statically, so that the binaries import only KERNEL32.dll
# and msvcrt.dll.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${VESKO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESKO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VESKO_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${VESKO_MINGW_TRIPLET}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${VESKO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Libraries and packages are searched for only under the roots, so that no
# Linux one is taken (the .deb's vesko package has the same pointer size as a
# 64-bit Windows build). The prefixes given on the command line are roots as
# well: cmake -DCMAKE_PREFIX_PATH=/where/vesko/is finds the Windows vesko
# unpacked there, as a native build finds a Linux one.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})

# Every Windows test program runs under Wine, through a wrapper that gives it
# a private, headless prefix inside the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/${VESKO_WINE_RUNNER})
