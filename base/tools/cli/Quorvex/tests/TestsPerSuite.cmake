# One CTest test per GoogleTest suite (all of its cases in one process, selected with
# --gtest_filter), for test programs whose every start is expensive: under an emulator
# such as Wine a process start costs far more than most test cases.
#
# Included twice: by the build files, where it defines quorvex_add_tests_per_suite(), and
# by CTest before it runs anything, where it lists the program's suites and adds one test
# for each (QUORVEX_SUITE_PROGRAM is then set).

if(NOT DEFINED QUORVEX_SUITE_PROGRAM)
    set(QUORVEX_TESTS_PER_SUITE_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

    # Registers the suites of target's program as tests, run in folder workDir.
    function(quorvex_add_tests_per_suite target workDir)
        set(emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
        set(wineserver "")
        if(emulator MATCHES "wine")
            # Every Wine process otherwise starts its own server, which then lingers for a
            # few seconds: one server kept up for the whole run makes a start cheap.
            list(GET emulator 0 wine)
            find_program(wine_path ${wine})
            get_filename_component(wine_folder "${wine_path}" DIRECTORY)
            find_program(QUORVEX_WINESERVER NAMES wineserver wineserver64
                HINTS ${wine_folder} PATHS /usr/lib/wine)
            set(wineserver "${QUORVEX_WINESERVER}")
        endif()
        set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
        file(GENERATE OUTPUT ${include_file} CONTENT
"set(QUORVEX_SUITE_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(QUORVEX_SUITE_TARGET [==[${target}]==])
set(QUORVEX_SUITE_EMULATOR [==[${emulator}]==])
set(QUORVEX_SUITE_WINESERVER [==[${wineserver}]==])
set(QUORVEX_SUITE_WORK_DIR [==[${workDir}]==])
include([==[${QUORVEX_TESTS_PER_SUITE_SCRIPT}]==])
")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
    endfunction()
    return()
endif()

if(NOT EXISTS "${QUORVEX_SUITE_PROGRAM}")
    add_test(${QUORVEX_SUITE_TARGET}_NOT_BUILT ${QUORVEX_SUITE_TARGET}_NOT_BUILT)
    return()
endif()

if(QUORVEX_SUITE_WINESERVER)
    # Stays up until a minute after its last process ended; a server already running in
    # this prefix makes this one exit at once.
    if(DEFINED ENV{WINEPREFIX})
        file(MAKE_DIRECTORY "$ENV{WINEPREFIX}")
    endif()
    # The server leaves the foreground but keeps the streams it was given: files, not
    # pipes, so that nothing waits for it to close them.
    execute_process(COMMAND "${QUORVEX_SUITE_WINESERVER}" -p60 RESULT_VARIABLE ignored
        INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
endif()

# The listing goes to a file, not a pipe: the first Wine process in a fresh prefix starts
# the prefix's services, which keep the streams they inherit open for as long as they run.
set(listingFile "${QUORVEX_SUITE_WORK_DIR}/${QUORVEX_SUITE_TARGET}_tests.txt")
execute_process(
    COMMAND ${QUORVEX_SUITE_EMULATOR} "${QUORVEX_SUITE_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${QUORVEX_SUITE_WORK_DIR}"
    OUTPUT_FILE "${listingFile}"
    ERROR_FILE "${listingFile}.err"
    RESULT_VARIABLE status
    TIMEOUT 300)
if(NOT status EQUAL 0)
    file(READ "${listingFile}.err" errors)
    message(FATAL_ERROR "Could not list the tests of ${QUORVEX_SUITE_PROGRAM}: ${status}\n${errors}")
endif()
file(READ "${listingFile}" listing)

# The listing names each suite on a line of its own, "Suite." or "Prefix/Suite/0." with
# an optional "  # TypeParam = ..." after it, and each case below it, indented.
string(REPLACE "\r" "" listing "${listing}")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        set(suite "${CMAKE_MATCH_1}")
        add_test("${suite}" ${QUORVEX_SUITE_EMULATOR} "${QUORVEX_SUITE_PROGRAM}"
                 "--gtest_filter=${suite}.*")
        set_tests_properties("${suite}" PROPERTIES WORKING_DIRECTORY "${QUORVEX_SUITE_WORK_DIR}")
    endif()
endforeach()
