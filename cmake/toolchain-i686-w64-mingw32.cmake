# Cross build for 32-bit Windows with Debian's MinGW-w64, tested under Wine.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VESKO_MINGW_TRIPLET i686-w64-mingw32)
set(VESKO_WINE_RUNNER wine-run)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
