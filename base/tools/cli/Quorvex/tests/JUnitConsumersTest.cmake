# The JUnit report of a verify run read by the consumers such reports have: xmllint
# (libxml2) checks that it is well-formed XML, and junitparser, the Python reader that CI
# tools use, must read the suite, its properties, every case's name, result and message, and
# the reports of two gates read together as two suites. Called by CTest
# with CONSUMER (xmllint or junitparser), TOOL, EMULATOR (Wine for the Windows build),
# EXAMPLES and WORK. A consumer that is not installed skips the test, saying so.
cmake_policy(SET CMP0054 NEW)  # quoted words in if() are words, not variables
include(${CMAKE_CURRENT_LIST_DIR}/ScriptSupport.cmake)

if(CONSUMER STREQUAL "xmllint")
    find_program(xmllintProgram xmllint)
    if(NOT xmllintProgram)
        message("SKIPPED: xmllint is not installed (Debian: libxml2-utils)")
        return()
    endif()
else()
    # The first Python that has junitparser: the one on the PATH, else the system's.
    foreach(candidate python3 /usr/bin/python3)
        find_program(python NAMES ${candidate} NO_CACHE)
        if(python)
            execute_process(COMMAND ${python} -c "import junitparser" RESULT_VARIABLE status
                            OUTPUT_QUIET ERROR_QUIET)
            if(status EQUAL 0)
                set(reader ${python})
                break()
            endif()
        endif()
        unset(python)
    endforeach()
    if(NOT reader)
        message("SKIPPED: no python3 with junitparser (Debian: python3-junitparser)")
        return()
    endif()
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
run(ignored 0 ${EMULATOR} ${TOOL} -elf ${EXAMPLES}/sample.elf -sym ${EXAMPLES}/sample.sym
    -funcs ${EXAMPLES}/functions.txt -version ${EXAMPLES}/version.txt -sku 2
    -out ${WORK}/records.txt)
# Two entries in the other order: two records differ, three match, and the counts differ.
file(WRITE ${WORK}/two.txt "AddValues\nmain\n")
execute_process(COMMAND ${EMULATOR} ${TOOL} -verify ${WORK}/records.txt
    -elf ${EXAMPLES}/sample.elf -sym ${EXAMPLES}/sample.sym -funcs ${WORK}/two.txt
    -version ${EXAMPLES}/version.txt -sku 2 -junit ${WORK}/compared.xml
    RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 13)
    fail("verify ended with ${status}, not 13")
endif()
# A run that fails before comparing, on an executable whose name XML must escape.
execute_process(COMMAND ${EMULATOR} ${TOOL} -verify ${WORK}/records.txt
    "-elf" "${WORK}/missing<&>'.elf" -version ${EXAMPLES}/version.txt -sku 2
    -junit ${WORK}/failed.xml RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 5)
    fail("verify ended with ${status}, not 5")
endif()

# A second gate, the same game for SKU 3: its report must stay a suite of its own beside
# the first gate's when a consumer reads the two together.
run(ignored 0 ${EMULATOR} ${TOOL} -elf ${EXAMPLES}/sample.elf -sym ${EXAMPLES}/sample.sym
    -funcs ${EXAMPLES}/functions.txt -version ${EXAMPLES}/version.txt -sku 3
    -out ${WORK}/records-sku3.txt)
foreach(sku 2 3)
    if(sku EQUAL 2)
        set(records ${WORK}/records.txt)
    else()
        set(records ${WORK}/records-sku3.txt)
    endif()
    run(ignored 0 ${EMULATOR} ${TOOL} -verify ${records} -elf ${EXAMPLES}/sample.elf
        -sym ${EXAMPLES}/sample.sym -version ${EXAMPLES}/version.txt -sku ${sku}
        -junit ${WORK}/gate${sku}.xml)
endforeach()

if(CONSUMER STREQUAL "xmllint")
    foreach(report compared failed gate2 gate3)
        run(out 0 ${xmllintProgram} --noout ${WORK}/${report}.xml)
        if(NOT out STREQUAL "")
            fail("xmllint on ${report}.xml: ${out}")
        endif()
    endforeach()
    message("xmllint reads every report as well-formed XML")
    return()
endif()

set(offsets "offset 0x00010240 recorded, 0x00010290 in the function list; length 0x00000050 recorded, 0x00000010 in the function list.")
set(offsets2 "offset 0x00010290 recorded, 0x00010240 in the function list; length 0x00000010 recorded, 0x00000050 in the function list.")
set(countLine "Records file holds 5 records, function list 2 entries.")
# The properties of a gate of the sample, SKU sku, checked against records.
function(gate_properties variable records sku)
    math(EXPR code "(${sku} << 16) | 1234" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING ${code} 2 -1 digits)
    string(LENGTH ${digits} length)
    math(EXPR padding "8 - ${length}")
    string(REPEAT 0 ${padding} zeros)
    set(${variable} "property executable = ${EXAMPLES}/sample.elf
property records = ${records}
property gameVersion = 1234
property sku = ${sku}
property versionCode = 0x${zeros}${digits}
" PARENT_SCOPE)
endfunction()
gate_properties(properties ${WORK}/records.txt 2)
set(class quorvex.verify.sample.elf)
set(expected
"suite quorvex verify: ${WORK}/records.txt: tests 6, failures 3, errors 0
${properties}case ${class} | Record 0 (\"AddValues\") | failure | ${offsets} | ${offsets}
case ${class} | Record 1 (\"main\") | failure | ${offsets2} | ${offsets2}
case ${class} | Record 2 | passed
case ${class} | Record 3 | passed
case ${class} | Record 4 | passed
case ${class} | records file | failure | ${countLine} | ${countLine}
")
run(out 0 ${reader} ${CMAKE_CURRENT_LIST_DIR}/ReadJUnitReport.py ${WORK}/compared.xml)
if(NOT out STREQUAL expected)
    fail("junitparser reads compared.xml as\n${out}\nnot\n${expected}")
endif()
set(message "Failed to open file '${WORK}/missing<&>'.elf'")
set(expected "suite quorvex verify: ${WORK}/records.txt: tests 1, failures 0, errors 1
property executable = ${WORK}/missing<&>'.elf
property records = ${WORK}/records.txt
property gameVersion = 1234
property sku = 2
property versionCode = 0x000204d2
case quorvex.verify.missing<&>'.elf | inputs | error | ${message} | ${message}
")
run(out 0 ${reader} ${CMAKE_CURRENT_LIST_DIR}/ReadJUnitReport.py ${WORK}/failed.xml)
if(NOT out STREQUAL expected)
    fail("junitparser reads failed.xml as\n${out}\nnot\n${expected}")
endif()

# Two gates read together: two suites, each with its own cases.
set(expected "")
foreach(sku 2 3)
    if(sku EQUAL 2)
        set(records ${WORK}/records.txt)
    else()
        set(records ${WORK}/records-sku3.txt)
    endif()
    gate_properties(properties ${records} ${sku})
    string(APPEND expected "suite quorvex verify: ${records}: tests 5, failures 0, errors 0
${properties}")
    foreach(index RANGE 4)
        string(APPEND expected "case ${class} | Record ${index} | passed\n")
    endforeach()
endforeach()
run(out 0 ${reader} ${CMAKE_CURRENT_LIST_DIR}/ReadJUnitReport.py ${WORK}/gate2.xml
    ${WORK}/gate3.xml)
if(NOT out STREQUAL expected)
    fail("junitparser reads gate2.xml and gate3.xml together as\n${out}\nnot\n${expected}")
endif()
message("junitparser reads every case, result and message of the reports, and the reports "
        "of two gates as two suites")
