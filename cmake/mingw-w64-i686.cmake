# Cross-compiling for 32-bit Windows with mingw-w64: the bitness of most
# in-process drivers. Its tests need a Wine that runs 32-bit code; CI runs
# them with scripts/wine32.sh (tests/com/wine32-checks.sh).
#
#     cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/mingw-w64-i686.cmake -DDRVTEST_BUILD_GUI=OFF
set(DRVTEST_MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
