# Makes the packages of this build with CPack and checks what each holds: the tool, the
# man page, the README with the files it links to, the licence, the bundled sample and the
# CMake package, and that the packaged tool is this build's. The Debian package must follow
# Debian's policy (a copyright file in the machine-readable format, a changelog, the man
# page compressed, a maintainer with an address, an extended description), and a second
# package run must give the same bytes. Run by CTest with cmake -P and BUILD (the build
# folder), WORK (a scratch folder), SOURCE (the source tree) and TOOL (this build's
# quorvex) set; STATIC is true when the packaged tool is linked statically; for a Windows
# build WINDOWS is true, and EMULATOR is what runs the tool when it does not run on the
# build machine itself (Wine); VERSION is the project's version, which names the archives.

cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/ScriptSupport.cmake)

if(WINDOWS)
    set(tool bin/quorvex.exe)
else()
    set(tool bin/quorvex)
endif()
set(doc share/doc/quorvex)
set(common
    ${tool}
    ${doc}/README.md
    ${doc}/docs/DEVELOPING.md
    ${doc}/examples/sample.elf
    ${doc}/examples/sample-ps4.elf
    ${doc}/examples/sample.sym
    ${doc}/examples/sample.map
    ${doc}/examples/functions.txt
    ${doc}/examples/version.txt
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
        list(APPEND common ${file})
    endforeach()
endif()
# The archives hold the files as cmake --install installs them; the Debian package has the
# licence as its copyright file and compresses the man page.
set(archiveFiles ${common} share/man/man1/quorvex.1 ${doc}/LICENSE)
set(debFiles ${common} share/man/man1/quorvex.1.gz ${doc}/copyright
    ${doc}/changelog.Debian.gz share/lintian/overrides/quorvex)

# Fails unless listing (one path a line) holds every file of expected under prefix, and
# none of absent.
function(expect_files package listing prefix expected absent)
    foreach(file IN LISTS expected)
        string(FIND "${listing}\n" "${prefix}${file}\n" at)
        if(at EQUAL -1)
            fail("${package} lacks ${prefix}${file}; it holds:\n${listing}")
        endif()
    endforeach()
    foreach(file IN LISTS absent)
        string(FIND "${listing}\n" "${prefix}${file}\n" at)
        if(NOT at EQUAL -1)
            fail("${package} holds ${prefix}${file}, which it should not")
        endif()
    endforeach()
endfunction()

# Fails unless every relative link of the README installed under root leads to a file or
# folder installed there too.
function(expect_links root)
    file(READ ${root}/${doc}/README.md readme)
    # The link targets, without the "](" before them (a "]" would upset CMake's lists).
    string(REGEX MATCHALL "\\]\\([^)#: ]+[)#]" links "${readme}")
    string(REGEX REPLACE "\\]\\(([^)#: ]+)[)#]" "\\1" targets "${links}")
    if(targets STREQUAL "")
        fail("no relative links found in ${root}/${doc}/README.md")
    endif()
    foreach(target IN LISTS targets)
        if(NOT EXISTS ${root}/${doc}/${target})
            fail("the installed README links to ${target}, which is not installed")
        endif()
    endforeach()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/first ${WORK}/second)
run(out 0 ${CMAKE_CPACK_COMMAND} --config ${BUILD}/CPackConfig.cmake -B ${WORK}/first)
run(version 0 ${EMULATOR} ${TOOL} --version)

# Two package runs of the same build give the same bytes, with no setting by hand.
run(out 0 ${CMAKE_CPACK_COMMAND} --config ${BUILD}/CPackConfig.cmake -B ${WORK}/second)
file(GLOB packages RELATIVE ${WORK}/first ${WORK}/first/quorvex*.*)
foreach(package IN LISTS packages)
    file(SHA256 ${WORK}/first/${package} firstHash)
    if(NOT EXISTS ${WORK}/second/${package})
        fail("the second package run made no ${package}")
    endif()
    file(SHA256 ${WORK}/second/${package} secondHash)
    if(NOT firstHash STREQUAL secondHash)
        fail("two package runs gave different bytes of ${package}")
    endif()
endforeach()

# Fails unless archive holds every expected file under one folder named after it, its
# README's links lead to its files and its tool is this build's (the same version and
# settings).
function(expect_archive archive extension)
    run(listing 0 ${CMAKE_COMMAND} -E tar tf ${archive})
    get_filename_component(top ${archive} NAME)
    string(REGEX REPLACE "\\.${extension}$" "" top "${top}")
    expect_files(${archive} "${listing}" "${top}/" "${archiveFiles}" "")
    file(MAKE_DIRECTORY ${WORK}/archive)
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archive}
                    WORKING_DIRECTORY ${WORK}/archive)
    expect_links(${WORK}/archive/${top})
    run(packagedVersion 0 ${EMULATOR} ${WORK}/archive/${top}/${tool} --version)
    if(NOT packagedVersion STREQUAL version)
        fail("the archive's tool is not this build's:\n${packagedVersion}${version}")
    endif()
    file(READ ${WORK}/archive/${top}/${doc}/LICENSE licence)
    file(READ ${SOURCE}/LICENSE sourceLicence)
    if(NOT licence STREQUAL sourceLicence)
        fail("the archive's LICENSE is not the source tree's")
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

set(first ${WORK}/first)
# For Windows one .zip archive and nothing else.
if(WINDOWS)
    file(GLOB packages ${first}/quorvex-*)
    file(GLOB zips ${first}/quorvex-*-win64.zip)
    list(LENGTH zips zipCount)
    if(NOT zipCount EQUAL 1 OR NOT packages STREQUAL zips)
        fail("expected one .zip archive:\n${out}")
    endif()
    expect_archive(${zips} "zip")
    return()
endif()

file(GLOB archives ${first}/quorvex-*-Linux.tar.gz)
file(GLOB debs ${first}/quorvex_*_*.deb)
list(LENGTH archives archiveCount)
list(LENGTH debs debCount)
if(NOT archiveCount EQUAL 1 OR NOT debCount EQUAL 1)
    fail("expected one archive and one Debian package:\n${out}")
endif()

expect_archive(${archives} "tar\\.gz")

# The packaged tool needs no library of the build machine.
if(STATIC)
    execute_process(COMMAND ldd ${WORK}/archive/quorvex-${VERSION}-Linux/${tool}
                    OUTPUT_VARIABLE lddOut ERROR_VARIABLE lddOut)
    if(NOT lddOut MATCHES "not a dynamic executable")
        fail("the packaged tool is linked dynamically:\n${lddOut}")
    endif()
endif()

# The Debian package: an ar archive of the control data and the files under /usr.
set(deb ${WORK}/deb)
file(MAKE_DIRECTORY ${deb}/root)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${debs} WORKING_DIRECTORY ${deb}
                RESULT_VARIABLE status)
file(GLOB data ${deb}/data.tar.*)
file(GLOB control ${deb}/control.tar.*)
if(NOT status EQUAL 0 OR data STREQUAL "" OR control STREQUAL "")
    fail("${debs} is not a Debian package")
endif()
run(listing 0 ${CMAKE_COMMAND} -E tar tf ${data})
expect_files(${debs} "${listing}" "./usr/" "${debFiles}"
             "share/man/man1/quorvex.1;${doc}/LICENSE")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${data} WORKING_DIRECTORY ${deb}/root)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${control} WORKING_DIRECTORY ${deb})
expect_links(${deb}/root/usr)

# The control fields: this tool's version with a Debian revision, a maintainer with an
# address, a summary and an extended description, and the package that loads the bash
# completion script suggested.
file(READ ${deb}/control fields)
string(REGEX MATCH "^quorvex ([^\n]+)" _ "${version}")
set(toolVersion "${CMAKE_MATCH_1}")
foreach(field
        "\nPackage: quorvex\n"
        "\nVersion: ${toolVersion}-[0-9]+\n"
        "\nMaintainer: [^<\n]+ <[^@>\n]+@[^>\n]+>\n"
        "\nDescription: [^\n]+\n [^\n]+\n"
        "\nSuggests: bash-completion\n")
    if(NOT "\n${fields}" MATCHES "${field}")
        fail("the Debian package's control fields lack '${field}':\n${fields}")
    endif()
endforeach()
string(REGEX MATCH "\nVersion: ([^\n]+)" _ "\n${fields}")
set(packageVersion "${CMAKE_MATCH_1}")
get_filename_component(debName ${debs} NAME)
if(NOT debName MATCHES "^quorvex_${packageVersion}_[a-z0-9]+\\.deb$")
    fail("the Debian package's name ${debName} is not quorvex_${packageVersion}_<architecture>.deb")
endif()

# The copyright file: the machine-readable format, with the licence's terms word for word.
file(READ ${deb}/root/usr/${doc}/copyright copyright)
file(READ ${SOURCE}/LICENSE licence)
string(REGEX REPLACE "^.*\nLicense: Expat\n" "" terms "${copyright}")
string(REGEX REPLACE "\n \\.\n" "\n\n" terms "\n${terms}")
string(REGEX REPLACE "\n " "\n" terms "${terms}")
string(REGEX REPLACE "^\n" "" terms "${terms}")
foreach(line
        "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        "\nFiles: \\*\nCopyright: 2026 the Quorvex developers\nLicense: Expat\n")
    if(NOT copyright MATCHES "${line}")
        fail("the copyright file lacks '${line}':\n${copyright}")
    endif()
endforeach()
string(FIND "${licence}" "${terms}" at)
if(at EQUAL -1 OR NOT terms MATCHES "^Permission is hereby granted.*SOFTWARE.\n$")
    fail("the copyright file's terms are not the LICENSE's:\n${terms}")
endif()

# Sets output to the bytes gzip decompresses from file.
function(gunzip output file)
    execute_process(COMMAND gzip -dc ${file} OUTPUT_VARIABLE text RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        fail("${file} is not compressed with gzip")
    endif()
    set(${output} "${text}" PARENT_SCOPE)
endfunction()

# The changelog and the man page, compressed: the changelog's entry is this version's,
# and the man page is the source tree's.
gunzip(entry ${deb}/root/usr/${doc}/changelog.Debian.gz)
if(NOT entry MATCHES "^quorvex \\(${packageVersion}\\) [a-z]+; urgency=[a-z]+\n\n  \\* [^\n]+\n\n -- [^<\n]+ <[^>\n]+>  [A-Z][a-z][a-z], [0-9][0-9] [A-Z][a-z][a-z] [0-9]+ [0-9:]+ [+]0000\n$")
    fail("the changelog is not an entry for ${packageVersion}:\n${entry}")
endif()
gunzip(man ${deb}/root/usr/share/man/man1/quorvex.1.gz)
file(READ ${SOURCE}/docs/quorvex.1 sourceMan)
if(NOT man STREQUAL sourceMan)
    fail("the compressed man page is not docs/quorvex.1")
endif()
