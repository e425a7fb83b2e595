# Cross-compiling for Windows with the mingw-w64 toolchain (POSIX threads
# flavour: std::thread and std::mutex need it with GCC 12). 64-bit by
# default; cmake/mingw-w64-i686.cmake makes the 32-bit build.
#
#     cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/mingw-w64.cmake -DDRVTEST_BUILD_GUI=OFF
#
# Test programs then run through Wine (see tests/com/wine-run.sh). The
# 32-bit build's need a Wine that runs 32-bit code: where the kernel cannot
# (CI's machines), scripts/wine32.sh runs them in a chroot that can.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT DEFINED DRVTEST_MINGW_PROCESSOR)
    set(DRVTEST_MINGW_PROCESSOR x86_64)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${DRVTEST_MINGW_PROCESSOR})

set(mingw_triplet ${DRVTEST_MINGW_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The project links the compiler's runtime statically into the programs and
# servers that run alone, and shares Qt's runtime DLLs in the Qt programs
# (CMakeLists.txt, DRVTEST_SHARED_RUNTIME).
if(DRVTEST_MINGW_PROCESSOR STREQUAL "i686")
    # The exports (.def files) name the COM entry points undecorated, as
    # regsvr32 looks them up; the linker maps them to the stdcall symbols.
    set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--enable-stdcall-fixup")
    set(CMAKE_MODULE_LINKER_FLAGS_INIT "-Wl,--enable-stdcall-fixup")
endif()

find_program(DRVTEST_WINE wine)
if(DRVTEST_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/com/wine-run.sh)
endif()
