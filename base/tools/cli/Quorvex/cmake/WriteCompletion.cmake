# Writes the completion script of one kind, as the built tool prints it, to a file: run at
# build time with cmake -P and TOOL, KIND and OUT set, and EMULATOR when the tool runs
# under one (a cross build).
execute_process(COMMAND ${EMULATOR} ${TOOL} --generate ${KIND} OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE ${OUT})
    message(FATAL_ERROR "${TOOL} --generate ${KIND} ended with ${status}")
endif()
