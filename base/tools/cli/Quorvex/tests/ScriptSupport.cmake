# Helpers of the test scripts that CTest runs with cmake -P.

function(fail)
    string(JOIN "" message ${ARGN})
    message(FATAL_ERROR "${message}")
endfunction()

# Runs a command; stores its standard output and error, joined, in the variable named by
# output and fails unless its status is expected (0 or "failure").
function(run output expected)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                    ERROR_VARIABLE out)
    if(expected STREQUAL "failure" AND status EQUAL 0)
        fail("expected a failure from: ${ARGN}\n${out}")
    elseif(NOT expected STREQUAL "failure" AND NOT status EQUAL 0)
        fail("status ${status} from: ${ARGN}\n${out}")
    endif()
    set(${output} "${out}" PARENT_SCOPE)
endfunction()

# Runs a command; stores its standard output in the variable named by output and its
# status in the one named by status, and fails if it wrote to standard error. A Windows
# program writes its lines with "\r\n"; with CAPTURE_CRLF set they are read as "\n".
function(capture output status)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT err STREQUAL "")
        fail("standard error of ${ARGN}:\n${err}")
    endif()
    if(CAPTURE_CRLF)
        string(REPLACE "\r\n" "\n" out "${out}")
    endif()
    set(${output} "${out}" PARENT_SCOPE)
    set(${status} "${code}" PARENT_SCOPE)
endfunction()

# Fails unless the command ends with status expected and prints exactly text.
function(expect_run expected text)
    capture(out code ${ARGN})
    if(NOT code STREQUAL "${expected}" OR NOT out STREQUAL text)
        fail("status ${code} and output\n${out}\nfrom: ${ARGN}\n"
             "not status ${expected} and\n${text}")
    endif()
endfunction()
