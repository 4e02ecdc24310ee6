# Builds the consumer project in consumer/ the way a game's build would use Quorvex, and
# checks what the build steps do. Run by CTest with cmake -P and these variables:
#
#   MODE       package: install the tool from BUILD into a prefix and find_package it;
#              subdirectory: add the source tree SOURCE, built with the mask OTHER_MASK
#   WORK       a scratch folder, emptied first
#   SOURCE     the Quorvex source tree
#   BUILD      the Quorvex build folder (package mode)
#   EXAMPLES   the bundled sample
#   TOOL       the quorvex binary of this build, MASK its obfuscation mask
#   CXX        the C++ compiler (subdirectory mode)
#   OTHER_MASK the mask the subdirectory build uses instead of MASK

cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/ScriptSupport.cmake)

set(consumer ${SOURCE}/base/tools/cli/Quorvex/tests/consumer)
set(inputs ${WORK}/inputs)
set(build ${WORK}/build)
set(records ${build}/records)

function(configure sku)
    run(out 0 ${CMAKE_COMMAND} -S ${consumer} -B ${build} -G Ninja -DSAMPLE=${inputs}
        -DSAMPLE_SKU=${sku} ${configureArguments})
endfunction()

function(build_consumer output expected)
    run(out ${expected} ${CMAKE_COMMAND} --build ${build} --parallel 4)
    set(${output} "${out}" PARENT_SCOPE)
endfunction()

function(expect_steps log)
    foreach(step ps3_records ps4_records decoys)
        if(step STREQUAL "decoys")
            set(comment "Quorvex: dummy records decoys")
        else()
            set(comment "Quorvex: check records ${step}")
        endif()
        string(FIND "${log}" "${comment}" at)
        if(step IN_LIST ARGN AND at EQUAL -1)
            fail("the build did not run ${step}:\n${log}")
        elseif(NOT step IN_LIST ARGN AND NOT at EQUAL -1)
            fail("the build ran ${step}, which none of its inputs asked for:\n${log}")
        endif()
    endforeach()
endfunction()

function(expect_no_work log)
    string(FIND "${log}" "ninja: no work to do." at)
    if(at EQUAL -1)
        fail("a build with nothing changed did work:\n${log}")
    endif()
endfunction()

# The records a direct run of tool writes for the consumer's three steps, with sku.
function(direct_run tool sku ps3 ps4 decoys)
    run(out 0 ${tool} -elf ${inputs}/sample.elf -funcs ${inputs}/functions.txt
        -version ${inputs}/version.txt -sku ${sku} -sym ${inputs}/sample.sym
        -out ${WORK}/direct-ps3.txt)
    run(out 0 ${tool} -ps4elf ${inputs}/sample-ps4.elf -funcs ${inputs}/functions.txt
        -version ${inputs}/version.txt -sku ${sku} -map ${inputs}/sample.map
        -relativeto main -verbose -out ${WORK}/direct-ps4.txt)
    run(out 0 ${tool} -dummyCRCs 1234 3 -sku ${sku} -addrRange 0x10000 0x20000
        -noActionFlags -seed 7 -out ${WORK}/direct-decoys.txt)
    file(READ ${WORK}/direct-decoys.txt text)
    set(${decoys} "${text}" PARENT_SCOPE)
    file(READ ${WORK}/direct-ps3.txt text)
    set(${ps3} "${text}" PARENT_SCOPE)
    file(READ ${WORK}/direct-ps4.txt text)
    set(${ps4} "${text}" PARENT_SCOPE)
endfunction()

# Fails unless the records the build wrote are ps3, ps4 and, when given, the decoys.
function(expect_records ps3 ps4)
    if(ARGC GREATER 2)
        file(READ ${records}/decoys.txt built)
        if(NOT built STREQUAL ARGV2)
            fail("decoys differ from a direct run's:\n${built}\n${ARGV2}")
        endif()
    endif()
    file(READ ${records}/ps3.txt built)
    if(NOT built STREQUAL ps3)
        fail("ps3 records differ from a direct run's:\n${built}\n${ps3}")
    endif()
    file(READ ${records}/ps4.txt built)
    if(NOT built STREQUAL ps4)
        fail("ps4 records differ from a direct run's:\n${built}\n${ps4}")
    endif()
endfunction()

# The plain fields of every record in text, decoded with mask, as a list of
# "version,offset,length,hash,flags" in hexadecimal.
function(decode_records output text mask)
    set(number "(-?[0-9]+)")
    string(REGEX MATCHALL "\\[${number},${number},${number},${number},${number}\\],"
           arrays "${text}")
    string(JOIN "" whole ${arrays})
    if(NOT whole STREQUAL text OR text STREQUAL "")
        fail("not a run of records: '${text}'")
    endif()
    set(decoded)
    foreach(array IN LISTS arrays)
        string(REGEX MATCH "^\\[${number},${number},${number},${number},${number}\\],$"
               _ "${array}")
        math(EXPR recordMask "((${CMAKE_MATCH_4}) ^ ${mask}) & 0xFFFFFFFF")
        set(fields)
        foreach(index 1 2 3 4 5)
            if(index EQUAL 4)
                math(EXPR field "(${CMAKE_MATCH_4}) & 0xFFFFFFFF" OUTPUT_FORMAT HEXADECIMAL)
            else()
                math(EXPR field "((${CMAKE_MATCH_${index}}) ^ ${recordMask}) & 0xFFFFFFFF"
                     OUTPUT_FORMAT HEXADECIMAL)
            endif()
            list(APPEND fields ${field})
        endforeach()
        string(JOIN "," record ${fields})
        list(APPEND decoded "${record}")
    endforeach()
    set(${output} "${decoded}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(COPY ${EXAMPLES}/ DESTINATION ${inputs})

if(MODE STREQUAL "package")
    set(prefix ${WORK}/prefix)
    run(out 0 ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
    set(configureArguments -DCMAKE_PREFIX_PATH=${prefix})
elseif(MODE STREQUAL "subdirectory")
    set(configureArguments -DQUORVEX_SOURCE=${SOURCE} -DCMAKE_CXX_COMPILER=${CXX}
        -DQUORVEX_OBFUSCATION_MASK=${OTHER_MASK})
else()
    fail("MODE must be package or subdirectory")
endif()

configure(2)
build_consumer(log 0)
expect_steps("${log}" ps3_records ps4_records decoys)
file(READ ${build}/tool-path.txt tool)
if(MODE STREQUAL "package" AND NOT tool STREQUAL "${prefix}/bin/quorvex")
    fail("the package's Quorvex::quorvex is ${tool}, not the installed tool")
endif()
direct_run(${tool} 2 ps3 ps4 decoys)
expect_records("${ps3}" "${ps4}" "${decoys}")

# The decoys as the settings ask: three records of version code 0x000204d2, offsets in the
# range, flags 0.
if(MODE STREQUAL "package")
    set(consumerMask ${MASK})
else()
    set(consumerMask ${OTHER_MASK})
endif()
decode_records(decoded "${decoys}" ${consumerMask})
list(LENGTH decoded count)
if(NOT count EQUAL 3)
    fail("expected 3 decoys: ${decoys}")
endif()
foreach(record IN LISTS decoded)
    string(REPLACE "," ";" fields "${record}")
    list(GET fields 0 version)
    list(GET fields 1 offset)
    list(GET fields 4 flags)
    if(NOT version EQUAL 0x204d2 OR offset LESS 0x10000 OR offset GREATER_EQUAL 0x20000
       OR NOT flags EQUAL 0)
        fail("decoy out of its settings: ${record}")
    endif()
endforeach()

build_consumer(log 0)
expect_no_work("${log}")

if(MODE STREQUAL "subdirectory")
    # The tool built here carries the other mask: its records decode with that mask to the
    # same fields as this build's records with this build's mask, and --version tells the
    # two binaries apart.
    direct_run(${TOOL} 2 ownps3 ownps4 owndecoys)
    foreach(console ps3 ps4 decoys)
        decode_records(fields "${${console}}" ${OTHER_MASK})
        decode_records(ownFields "${own${console}}" ${MASK})
        if(NOT fields STREQUAL ownFields OR "${${console}}" STREQUAL "${own${console}}")
            fail("${console} records of the other mask do not decode to the same fields:\n"
                 "${fields}\n${ownFields}")
        endif()
    endforeach()
    run(otherVersion 0 ${tool} --version)
    run(ownVersion 0 ${TOOL} --version)
    string(REGEX MATCH "^quorvex [^\n]+\nsettings [0-9a-f]+\n$" _ "${otherVersion}")
    if(CMAKE_MATCH_0 STREQUAL "" OR otherVersion STREQUAL ownVersion)
        fail("--version does not tell the builds apart:\n${otherVersion}${ownVersion}")
    endif()
    string(REGEX REPLACE "\n.*" "" otherFirst "${otherVersion}")
    string(REGEX REPLACE "\n.*" "" ownFirst "${ownVersion}")
    if(NOT otherFirst STREQUAL ownFirst)
        fail("the two builds differ in version: ${otherFirst} ${ownFirst}")
    endif()
    # The added tree brings no tests of its own into the consumer's build.
    run(tests 0 ${CMAKE_CTEST_COMMAND} --test-dir ${build} -N)
    string(FIND "${tests}" "Total Tests: 0" at)
    if(at EQUAL -1)
        fail("the consumer's build has Quorvex's tests:\n${tests}")
    endif()
    return()
endif()

# Calls the functions refuse fail the configuration with a message that says why.
foreach(broken
        "missing:quorvex_add_check_records(broken): SKU is required"
        "unknown:quorvex_add_check_records(broken): arguments not understood: RELATIVETO;main"
        "both:quorvex_add_check_records(broken): give SYM or MAP, not both"
        "range:quorvex_add_dummy_records(broken): ADDRESS_RANGE takes <min> <max>"
        "name:quorvex_add_dummy_records: the first argument is the name of the target")
    string(FIND "${broken}" ":" colon)
    string(SUBSTRING "${broken}" 0 ${colon} case)
    math(EXPR colon "${colon} + 1")
    string(SUBSTRING "${broken}" ${colon} -1 expected)
    run(out failure ${CMAKE_COMMAND} -S ${consumer} -B ${WORK}/broken-${case} -G Ninja
        -DSAMPLE=${inputs} -DSAMPLE_SKU=2 -DBROKEN=${case} ${configureArguments})
    string(REPLACE "\n  " " " out "${out}")
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
        fail("the ${case} call is not refused with '${expected}':\n${out}")
    endif()
endforeach()

# Reconfiguring with the same arguments changes nothing either.
configure(2)
build_consumer(log 0)
expect_no_work("${log}")

# Touching an input runs exactly the steps that read it.
foreach(touched
        "sample.elf:ps3_records" "sample-ps4.elf:ps4_records" "sample.sym:ps3_records"
        "sample.map:ps4_records" "functions.txt:ps3_records,ps4_records"
        "version.txt:ps3_records,ps4_records")
    string(REPLACE ":" ";" touched "${touched}")
    list(GET touched 0 file)
    list(GET touched 1 steps)
    string(REPLACE "," ";" steps "${steps}")
    file(TOUCH ${inputs}/${file})
    build_consumer(log 0)
    expect_steps("${log}" ${steps})
    expect_records("${ps3}" "${ps4}" "${decoys}")
endforeach()

# So does a new tool: every step runs again with it.
file(TOUCH ${tool})
build_consumer(log 0)
expect_steps("${log}" ps3_records ps4_records decoys)
expect_records("${ps3}" "${ps4}" "${decoys}")

# A changed argument runs the steps again with it.
configure(3)
build_consumer(log 0)
expect_steps("${log}" ps3_records ps4_records decoys)
direct_run(${tool} 3 ps3 ps4 decoys)
expect_records("${ps3}" "${ps4}" "${decoys}")

# A failing run fails the build with the tool's own message and leaves the records alone
# (the decoys, whose SKU is not range-tested, are written with the new SKU).
configure(70000)
build_consumer(log failure)
string(FIND "${log}" "Invalid SKU, 70000. SKU must be 0..65535" at)
if(at EQUAL -1)
    fail("the failed build does not show the tool's message:\n${log}")
endif()
expect_records("${ps3}" "${ps4}")
# The failed step is not taken as done: the next build runs it again, and fails again.
build_consumer(log failure)
expect_steps("${log}" ps3_records ps4_records)
