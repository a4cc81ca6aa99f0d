# Cross build for 32-bit Windows with Debian's MinGW-w64.
#
# The -posix compilers use the POSIX thread model: GoogleTest needs std::mutex,
# which the default win32 thread model of MinGW-w64 lacks. Linking everything
# statically keeps the binaries down to KERNEL32.dll and msvcrt.dll imports.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(VESKO_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VESKO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESKO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VESKO_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${VESKO_MINGW_TRIPLET}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${VESKO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every Windows test program runs under Wine, through a wrapper that gives it
# a private, headless prefix inside the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
