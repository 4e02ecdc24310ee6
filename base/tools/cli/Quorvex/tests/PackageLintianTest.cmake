# Runs lintian on the Debian package in PACKAGES (made by package_contents) and fails on
# any error; its warnings and notes stand in the test's output. Run by CTest with cmake -P
# and LINTIAN (the program) and PACKAGES set.

cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/ScriptSupport.cmake)

file(GLOB debs ${PACKAGES}/quorvex_*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
    fail("expected one Debian package in ${PACKAGES}: ${debs}")
endif()
execute_process(COMMAND ${LINTIAN} --info --fail-on error ${debs}
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
message("${out}")
if(NOT status EQUAL 0 OR out MATCHES "(^|\n)E: ")
    fail("lintian reports errors on ${debs} (status ${status})")
endif()
