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
