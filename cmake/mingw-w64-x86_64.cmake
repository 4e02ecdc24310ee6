# Cross build for 64-bit Windows with Debian's mingw-w64 compilers (the posix thread
# model, which std::thread needs). Everything is linked statically, so quorvex.exe and the
# test programs run on a bare Windows host, and under Wine, with no DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUORVEX_MINGW_TARGET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORVEX_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORVEX_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORVEX_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORVEX_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The programs built here run on Linux through Wine: CTest, and the discovery of the test
# cases, start them through it. Debian installs the 64-bit loader outside PATH.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(QUORVEX_WINE NAMES wine64 wine PATHS /usr/lib/wine)
    if(QUORVEX_WINE)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVEX_WINE})
    endif()
endif()
