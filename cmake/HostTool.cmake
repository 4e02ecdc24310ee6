# Quorvex::quorvex for a project that adds this tree and must not build the tool with its
# own compiler: an imported executable of the binary named by QUORVEX_EXECUTABLE, or of a
# tool built for the build machine from this same source, with the machine's default
# compiler and no toolchain file, when the project is cross-compiled. The build steps run
# on the build machine, so a tool built for the project's target could not run there.

if(QUORVEX_EXECUTABLE)
    if(NOT EXISTS "${QUORVEX_EXECUTABLE}" OR IS_DIRECTORY "${QUORVEX_EXECUTABLE}")
        message(FATAL_ERROR "QUORVEX_EXECUTABLE names no file: ${QUORVEX_EXECUTABLE}")
    endif()
    add_executable(Quorvex::quorvex IMPORTED GLOBAL)
    set_target_properties(Quorvex::quorvex PROPERTIES IMPORTED_LOCATION "${QUORVEX_EXECUTABLE}")
    return()
endif()

# The host build is a project of its own, configured and built at build time. It is
# installed into a prefix of its own, so that the tool's path is the same with every
# generator, multi-configuration ones included. It is built on every build (a no-op when
# nothing changed), so that a changed source tree gives a new tool; an unchanged tool keeps
# its time stamp, and the records are not written again.
include(ExternalProject)
set(QUORVEX_HOST_PREFIX ${CMAKE_CURRENT_BINARY_DIR}/host-tool)
set(QUORVEX_HOST_TOOL ${QUORVEX_HOST_PREFIX}/install/bin/quorvex${CMAKE_HOST_EXECUTABLE_SUFFIX})
ExternalProject_Add(quorvex_host_tool
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    PREFIX ${QUORVEX_HOST_PREFIX}
    BINARY_DIR ${QUORVEX_HOST_PREFIX}/build
    INSTALL_DIR ${QUORVEX_HOST_PREFIX}/install
    # An empty toolchain file also keeps the host build from taking one from the
    # CMAKE_TOOLCHAIN_FILE environment variable.
    CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=
        -DCMAKE_BUILD_TYPE=RelWithDebInfo
        -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
        -DQUORVEX_BUILD_TESTS=OFF
        -DQUORVEX_INSTALL=ON
        -DQUORVEX_STATIC_TOOL=OFF
        -DQUORVEX_HASH_SEED=${QUORVEX_HASH_SEED}
        -DQUORVEX_OBFUSCATION_MASK=${QUORVEX_OBFUSCATION_MASK}
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${QUORVEX_HOST_TOOL})

add_executable(Quorvex::quorvex IMPORTED GLOBAL)
set_target_properties(Quorvex::quorvex PROPERTIES
    IMPORTED_LOCATION "${QUORVEX_HOST_TOOL}"
    # The target that makes the file, which every build step waits for.
    QUORVEX_BUILT_BY quorvex_host_tool)
