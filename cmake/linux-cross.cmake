# Cross build for Linux on another processor with Debian's cross compilers
# (g++-<target>), the target triple given as QUORVEX_CROSS_TARGET (s390x-linux-gnu,
# aarch64-linux-gnu) and the processor as QUORVEX_CROSS_PROCESSOR. Everything is linked
# statically, so the tool and the test programs run under the user-mode emulator
# (qemu-s390x, qemu-aarch64) with no system root for the target installed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${QUORVEX_CROSS_PROCESSOR})
# The compiler checks run this file again in a project of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVEX_CROSS_TARGET QUORVEX_CROSS_PROCESSOR)

set(CMAKE_C_COMPILER ${QUORVEX_CROSS_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${QUORVEX_CROSS_TARGET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORVEX_CROSS_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
