# Read by CPack before it makes each package. Two package runs of one commit give the same
# bytes: every time stamp in them is the commit's time, which CPack takes from
# SOURCE_DATE_EPOCH. A time given in SOURCE_DATE_EPOCH already is kept; outside a git
# checkout the packages carry the time they were made.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    find_program(QUORVEX_GIT git)
    if(QUORVEX_GIT)
        execute_process(COMMAND ${QUORVEX_GIT} log -1 --format=%ct
            WORKING_DIRECTORY ${CPACK_QUORVEX_SOURCE_DIR}
            OUTPUT_VARIABLE commitTime OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE status ERROR_QUIET)
        if(status EQUAL 0 AND commitTime MATCHES "^[0-9]+$")
            set(ENV{SOURCE_DATE_EPOCH} ${commitTime})
        endif()
    endif()
endif()
