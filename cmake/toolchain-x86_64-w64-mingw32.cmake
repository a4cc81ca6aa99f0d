# Cross build for 64-bit Windows with Debian's MinGW-w64.
#
# As for 32-bit Windows: the -posix compilers (GoogleTest needs std::mutex),
# and everything linked statically so that the binaries import KERNEL32.dll
# and msvcrt.dll only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(VESKO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VESKO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESKO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VESKO_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${VESKO_MINGW_TRIPLET}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${VESKO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every Windows test program runs under 64-bit Wine, in a prefix of its own
# (a 64-bit prefix runs 32-bit programs too, through WoW64).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run64)
