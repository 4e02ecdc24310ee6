# Makes the packages of this build with CPack and checks what each holds: the tool, the
# man page, the README and the CMake package, and that the packaged tool is this build's.
# Run by CTest with cmake -P and BUILD (the build folder), WORK (a scratch folder) and
# TOOL (this build's quorvex) set; for a Windows build WINDOWS is true, and EMULATOR is
# what runs the tool when it does not run on the build machine itself (Wine).

cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/ScriptSupport.cmake)

if(WINDOWS)
    set(tool bin/quorvex.exe)
else()
    set(tool bin/quorvex)
endif()
set(expected
    ${tool}
    share/man/man1/quorvex.1
    share/doc/quorvex/README.md
    lib/cmake/Quorvex/QuorvexConfig.cmake
    lib/cmake/Quorvex/QuorvexConfigVersion.cmake
    lib/cmake/Quorvex/QuorvexTargets.cmake
    lib/cmake/Quorvex/QuorvexRecords.cmake)
# The shell completion scripts, as the tool prints them (not on Windows).
set(completions
    complete-bash:share/bash-completion/completions/quorvex
    complete-zsh:share/zsh/site-functions/_quorvex
    complete-fish:share/fish/vendor_completions.d/quorvex.fish)
if(NOT WINDOWS)
    foreach(kind_file IN LISTS completions)
        string(REGEX REPLACE "^[^:]*:" "" file ${kind_file})
        list(APPEND expected ${file})
    endforeach()
endif()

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
run(version 0 ${EMULATOR} ${TOOL} --version)

# Fails unless archive holds every expected file under one folder named after it, and its
# tool is this build's (the same version and settings).
function(expect_archive archive extension)
    run(listing 0 ${CMAKE_COMMAND} -E tar tf ${archive})
    get_filename_component(top ${archive} NAME)
    string(REGEX REPLACE "\\.${extension}$" "" top "${top}")
    expect_files(${archive} "${listing}" "${top}/")
    file(MAKE_DIRECTORY ${WORK}/archive)
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archive}
                    WORKING_DIRECTORY ${WORK}/archive)
    run(packagedVersion 0 ${EMULATOR} ${WORK}/archive/${top}/${tool} --version)
    if(NOT packagedVersion STREQUAL version)
        fail("the archive's tool is not this build's:\n${packagedVersion}${version}")
    endif()
    if(NOT WINDOWS)
        foreach(kind_file IN LISTS completions)
            string(REGEX REPLACE ":.*$" "" kind ${kind_file})
            string(REGEX REPLACE "^[^:]*:" "" file ${kind_file})
            run(script 0 ${TOOL} --generate ${kind})
            file(READ ${WORK}/archive/${top}/${file} packaged)
            if(NOT packaged STREQUAL script)
                fail("the archive's ${file} is not what --generate ${kind} prints")
            endif()
        endforeach()
    endif()
endfunction()

# For Windows one .zip archive and nothing else.
if(WINDOWS)
    file(GLOB packages ${WORK}/quorvex-*)
    file(GLOB zips ${WORK}/quorvex-*-win64.zip)
    list(LENGTH zips zipCount)
    if(NOT zipCount EQUAL 1 OR NOT packages STREQUAL zips)
        fail("expected one .zip archive:\n${out}")
    endif()
    expect_archive(${zips} "zip")
    return()
endif()

file(GLOB archives ${WORK}/quorvex-*-Linux.tar.gz)
file(GLOB debs ${WORK}/quorvex_*_*.deb)
list(LENGTH archives archiveCount)
list(LENGTH debs debCount)
if(NOT archiveCount EQUAL 1 OR NOT debCount EQUAL 1)
    fail("expected one archive and one Debian package:\n${out}")
endif()

expect_archive(${archives} "tar\\.gz")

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
