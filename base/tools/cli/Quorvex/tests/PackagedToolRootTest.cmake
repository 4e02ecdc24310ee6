# Runs the tool of the Debian package, which package_contents unpacked into PACKAGE (its
# /usr), in an empty root: a folder that holds only the binary and the bundled sample, so
# that no library of the build machine is there to load. Its records and messages must be
# those of this build's TOOL. chroot needs root; otherwise the test is skipped. Run by
# CTest with cmake -P and PACKAGE, WORK (a scratch folder) and TOOL set.

cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/ScriptSupport.cmake)

execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT user STREQUAL "0")
    message("Skipped: chroot into an empty root needs root, and this test runs as user ${user}")
    return()
endif()
find_program(chroot chroot PATHS /usr/sbin /sbin)
if(NOT chroot)
    message("Skipped: no chroot program")
    return()
endif()

set(root ${WORK}/root)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${root})
file(COPY ${PACKAGE}/bin/quorvex DESTINATION ${root})
file(COPY ${PACKAGE}/share/doc/quorvex/examples DESTINATION ${root})
file(COPY ${PACKAGE}/share/doc/quorvex/examples DESTINATION ${WORK})

set(arguments -elf examples/sample.elf -sym examples/sample.sym
    -funcs examples/functions.txt -version examples/version.txt -sku 2 -out records.txt)
run(packaged 0 ${chroot} ${root} /quorvex ${arguments})
execute_process(COMMAND ${TOOL} ${arguments} WORKING_DIRECTORY ${WORK}
                OUTPUT_VARIABLE built RESULT_VARIABLE status)
file(READ ${root}/records.txt packagedRecords)
file(READ ${WORK}/records.txt builtRecords)
if(NOT status EQUAL 0 OR NOT packaged STREQUAL built OR NOT packagedRecords STREQUAL builtRecords
   OR builtRecords STREQUAL "")
    fail("the packaged tool in an empty root does not do what the build's does:\n"
         "${packaged}${packagedRecords}\n${built}${builtRecords}")
endif()
