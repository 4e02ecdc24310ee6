# Makes the packages of this build with CPack and checks what each holds: the tool, the
# man page, the README and the CMake package, and that the packaged tool is this build's.
# Run by CTest with cmake -P and BUILD (the build folder), WORK (a scratch folder) and
# TOOL (this build's quorvex) set.

cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/ScriptSupport.cmake)

set(expected
    bin/quorvex
    share/man/man1/quorvex.1
    share/doc/quorvex/README.md
    lib/cmake/Quorvex/QuorvexConfig.cmake
    lib/cmake/Quorvex/QuorvexConfigVersion.cmake
    lib/cmake/Quorvex/QuorvexTargets.cmake
    lib/cmake/Quorvex/QuorvexRecords.cmake)

# Fails unless listing (one path a line) holds every expected file under prefix.
function(expect_files package listing prefix)
    foreach(file IN LISTS expected)
        string(FIND "${listing}\n" "${prefix}${file}\n" at)
        if(at EQUAL -1)
            fail("${package} lacks ${prefix}${file}; it holds:\n${listing}")
        endif()
    endforeach()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
run(out 0 ${CMAKE_CPACK_COMMAND} --config ${BUILD}/CPackConfig.cmake -B ${WORK})
run(version 0 ${TOOL} --version)

file(GLOB archives ${WORK}/quorvex-*-Linux.tar.gz)
file(GLOB debs ${WORK}/quorvex_*_*.deb)
list(LENGTH archives archiveCount)
list(LENGTH debs debCount)
if(NOT archiveCount EQUAL 1 OR NOT debCount EQUAL 1)
    fail("expected one archive and one Debian package:\n${out}")
endif()

# The archive: everything under one folder named after the package, and the tool in it
# is this build's (the same version and settings).
run(listing 0 ${CMAKE_COMMAND} -E tar tf ${archives})
get_filename_component(top ${archives} NAME)
string(REGEX REPLACE "\\.tar\\.gz$" "" top "${top}")
expect_files(${archives} "${listing}" "${top}/")
file(MAKE_DIRECTORY ${WORK}/archive)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archives} WORKING_DIRECTORY ${WORK}/archive)
run(packagedVersion 0 ${WORK}/archive/${top}/bin/quorvex --version)
if(NOT packagedVersion STREQUAL version)
    fail("the archive's tool is not this build's:\n${packagedVersion}${version}")
endif()

# The Debian package: an ar archive of the control data and the files under /usr.
file(MAKE_DIRECTORY ${WORK}/deb)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${debs} WORKING_DIRECTORY ${WORK}/deb
                RESULT_VARIABLE status)
file(GLOB data ${WORK}/deb/data.tar.*)
file(GLOB control ${WORK}/deb/control.tar.*)
if(NOT status EQUAL 0 OR data STREQUAL "" OR control STREQUAL "")
    fail("${debs} is not a Debian package")
endif()
run(listing 0 ${CMAKE_COMMAND} -E tar tf ${data})
expect_files(${debs} "${listing}" "./usr/")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${control} WORKING_DIRECTORY ${WORK}/deb)
file(READ ${WORK}/deb/control fields)
string(REGEX MATCH "^quorvex ([^\n]+)" _ "${version}")
set(toolVersion "${CMAKE_MATCH_1}")
string(REGEX MATCH "\nVersion: ([^\n]+)" _ "\n${fields}")
set(packageVersion "${CMAKE_MATCH_1}")
string(FIND "\n${fields}" "\nPackage: quorvex\n" at)
if(at EQUAL -1 OR NOT packageVersion STREQUAL toolVersion)
    fail("the Debian package's control fields are not quorvex ${toolVersion}:\n${fields}")
endif()
