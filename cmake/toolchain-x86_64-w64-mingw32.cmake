# Cross build for 64-bit Windows with Debian's MinGW-w64, tested under 64-bit
# Wine in a prefix of its own (a 64-bit prefix runs 32-bit programs too,
# through WoW64).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(VESKO_MINGW_TRIPLET x86_64-w64-mingw32)
set(VESKO_WINE_RUNNER wine-run64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
