# Runs a generation on the bundled sample and shows the records file it wrote.
# Called by CTest with QUORVEX, EXAMPLES and OUT set, and EMULATOR when the tool runs
# through one (Wine for the Windows build).
set(args -elf ${EXAMPLES}/sample.elf -sym ${EXAMPLES}/sample.sym
    -funcs ${EXAMPLES}/functions.txt -version ${EXAMPLES}/version.txt -sku 2 -out ${OUT})
string(JOIN " " shown ${args})
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "$ quorvex ${shown}")
execute_process(COMMAND ${EMULATOR} ${QUORVEX} ${args} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "quorvex ended with status ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "$ cat ${OUT}")
execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "")
