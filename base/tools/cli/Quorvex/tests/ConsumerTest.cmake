# Builds the consumer project in consumer/ the way a game's build would use Quorvex, and
# checks what the build steps do. Run by CTest with cmake -P and these variables:
#
#   MODE       package: install the tool from BUILD into a prefix and find_package it;
#              subdirectory: add the source tree SOURCE, built with the mask OTHER_MASK;
#              cross-subdirectory, cross-fetchcontent: the same in a game cross-compiled
#              for Windows (the mingw-w64 toolchain file, no emulator), with
#              add_subdirectory or FetchContent: the tree builds a tool for this machine;
#              cross-executable: the same game, QUORVEX_EXECUTABLE set to TOOL;
#              cross-package: the same game, finding the package installed as in package
#   WORK       a scratch folder, emptied first
#   SOURCE     the Quorvex source tree
#   BUILD      the Quorvex build folder (package mode)
#   EXAMPLES   the bundled sample
#   TOOL       the quorvex binary of this build, MASK its obfuscation mask
#   CXX        the C++ compiler (subdirectory mode; the cross modes use the default one)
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

# Fails unless the consumer's cached build type is expected.
function(expect_build_type expected)
    file(STRINGS ${build}/CMakeCache.txt line REGEX "^CMAKE_BUILD_TYPE:")
    if(NOT line STREQUAL "" AND NOT line MATCHES "^CMAKE_BUILD_TYPE:[A-Z]+=${expected}$")
        fail("the consumer's build type is not '${expected}': ${line}")
    endif()
endfunction()

# The records a direct run of tool writes for the consumer's three steps, with sku, and
# for the extra SKUs of the ps4 step.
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
    # The ps4 step's extra SKUs, each alone: <ps4>_sku0 and <ps4>_sku65535.
    foreach(extra 0 65535)
        run(out 0 ${tool} -ps4elf ${inputs}/sample-ps4.elf -funcs ${inputs}/functions.txt
            -version ${inputs}/version.txt -sku ${extra} -map ${inputs}/sample.map
            -relativeto main -out ${WORK}/direct-ps4-sku${extra}.txt)
        file(READ ${WORK}/direct-ps4-sku${extra}.txt text)
        set(${ps4}_sku${extra} "${text}" PARENT_SCOPE)
    endforeach()
endfunction()

# Fails unless the records the build wrote are ps3, ps4 and, when given, the decoys, and
# each extra SKU's file of the ps4 step is what direct_run wrote with that SKU alone
# (ps4_sku0 and ps4_sku65535, as direct_run set them for its output ps4).
function(expect_records ps3 ps4)
    foreach(sku 0 65535)
        file(READ ${records}/ps4-sku${sku}.txt built)
        if(NOT built STREQUAL "${ps4_sku${sku}}")
            fail("ps4 records of SKU ${sku} differ from a direct run's:\n${built}\n"
                 "${ps4_sku${sku}}")
        endif()
    endforeach()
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

if(MODE MATCHES "^(cross-)?package$")
    set(prefix ${WORK}/prefix)
    run(out 0 ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
    set(configureArguments -DCMAKE_PREFIX_PATH=${prefix})
    if(MODE STREQUAL "package")
        # The records published with the last release, in the game's tree.
        set(published ${inputs}/published-records.txt)
        run(out 0 ${TOOL} -elf ${inputs}/sample.elf -funcs ${inputs}/functions.txt
            -version ${inputs}/version.txt -sku 2 -sym ${inputs}/sample.sym -relativeto main
            -out ${published})
        list(APPEND configureArguments -DPUBLISHED=${published})
    endif()
    if(MODE STREQUAL "cross-package")
        list(APPEND configureArguments
            -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/mingw-w64-x86_64.cmake
            -DCMAKE_CROSSCOMPILING_EMULATOR=)
    endif()
elseif(MODE STREQUAL "subdirectory")
    set(configureArguments -DQUORVEX_SOURCE=${SOURCE} -DCMAKE_CXX_COMPILER=${CXX}
        -DQUORVEX_OBFUSCATION_MASK=${OTHER_MASK})
elseif(MODE MATCHES "^cross-(subdirectory|fetchcontent|executable)$")
    set(configureArguments -DQUORVEX_SOURCE=${SOURCE}
        -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/mingw-w64-x86_64.cmake
        -DCMAKE_CROSSCOMPILING_EMULATOR=)
    if(MODE STREQUAL "cross-executable")
        list(APPEND configureArguments -DQUORVEX_EXECUTABLE=${TOOL})
    else()
        list(APPEND configureArguments -DQUORVEX_OBFUSCATION_MASK=${OTHER_MASK})
    endif()
    if(MODE STREQUAL "cross-fetchcontent")
        list(APPEND configureArguments -DQUORVEX_FETCH=ON)
    endif()
else()
    fail("MODE must be package, subdirectory, cross-subdirectory, cross-fetchcontent, "
         "cross-executable or cross-package")
endif()

configure(2)
build_consumer(log 0)
expect_steps("${log}" ps3_records ps4_records decoys)
file(READ ${build}/tool-path.txt tool)
if(MODE MATCHES "^(cross-)?package$" AND NOT tool STREQUAL "${prefix}/bin/quorvex")
    fail("the package's Quorvex::quorvex is ${tool}, not the installed tool")
endif()
if(MODE STREQUAL "cross-executable")
    # The given tool, and nothing compiled for it.
    file(GLOB_RECURSE objects ${build}/*.o ${build}/*.obj)
    if(NOT tool STREQUAL TOOL OR NOT objects STREQUAL "")
        fail("Quorvex::quorvex is ${tool}, not QUORVEX_EXECUTABLE ${TOOL}, or the build "
             "compiled: ${objects}")
    endif()
elseif(MODE MATCHES "^cross-")
    # A program of this machine (an ELF file, not the game's Windows executable format).
    file(READ ${tool} magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
        fail("Quorvex::quorvex of the cross build is no tool of the build machine: ${tool}")
    endif()
endif()
direct_run(${tool} 2 ps3 ps4 decoys)
expect_records("${ps3}" "${ps4}" "${decoys}")

# The decoys as the settings ask: three records of version code 0x000204d2, offsets in the
# range, flags 0.
if(MODE MATCHES "^(package|cross-executable|cross-package)$")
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

# A second build does nothing: the host tool of a cross build is looked at again, but as
# it has not changed no step runs.
build_consumer(log 0)
if(MODE MATCHES "^cross-(subdirectory|fetchcontent)$")
    expect_steps("${log}")
else()
    expect_no_work("${log}")
endif()

if(NOT MODE STREQUAL "package")
    # The consumer's records tests pass with the tool they were built with.
    run(log 0 ${CMAKE_CTEST_COMMAND} --test-dir ${build} --output-on-failure)
    # The added tree brings no tests of its own into the consumer's build, and leaves the
    # consumer's build type as it was: unset.
    run(tests 0 ${CMAKE_CTEST_COMMAND} --test-dir ${build} -N)
    string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" names "${tests}")
    if(NOT names MATCHES "^Test +#1: ps3_records_match;Test +#2: ps4_records_match$")
        fail("the consumer's build has tests beside its own:\n${tests}")
    endif()
    expect_build_type("")
endif()
if(MODE MATCHES "^cross-(executable|package)$")
    return()
endif()

if(NOT MODE STREQUAL "package")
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
    return()
endif()

# Calls the functions refuse fail the configuration with a message that names the
# function, the keyword and the value: case | the call | what the message says.
set(check "quorvex_add_check_records broken OUTPUT b.txt ELF e FUNCTIONS f VERSION_FILE v")
set(dummy "quorvex_add_dummy_records broken OUTPUT b.txt")
set(gate "quorvex_add_records_test broken RECORDS r.txt ELF e VERSION_FILE v")
set(decimal "is not a decimal from 0 to")
set(range "is not a range the dummy run accepts")
foreach(broken
        "missing|${check}|quorvex_add_check_records(broken): SKU is required"
        "unknown|${check} SKU 1 RELATIVETO main|quorvex_add_check_records(broken): arguments not understood: RELATIVETO;main"
        "both|${check} SKU 1 SYM s MAP m|quorvex_add_check_records(broken): give SYM or MAP, not both"
        "range|${dummy} VERSION 1 COUNT 1 ADDRESS_RANGE 0x10000|quorvex_add_dummy_records(broken): ADDRESS_RANGE takes <min> <max>"
        "name|quorvex_add_dummy_records OUTPUT b.txt VERSION 1 COUNT 1|quorvex_add_dummy_records: the first argument is the name of the target"
        "sku-word|${check} SKU two|quorvex_add_check_records(broken): SKU 'two' ${decimal} 65535"
        "sku-large|${check} SKU 65536|quorvex_add_check_records(broken): SKU '65536' ${decimal} 65535"
        "sku-negative|${dummy} VERSION 1 COUNT 1 SKU -1|quorvex_add_dummy_records(broken): SKU '-1' ${decimal} 65535"
        "version-suffix|${dummy} VERSION 12x4 COUNT 1|quorvex_add_dummy_records(broken): VERSION '12x4' ${decimal} 65535"
        "version-large|${dummy} VERSION 99999999999 COUNT 1|quorvex_add_dummy_records(broken): VERSION '99999999999' ${decimal} 65535"
        "count-negative|${dummy} VERSION 1 COUNT -5|quorvex_add_dummy_records(broken): COUNT '-5' ${decimal} 2147483647"
        "count-saturating|${dummy} VERSION 1 COUNT 2147483648|quorvex_add_dummy_records(broken): COUNT '2147483648' ${decimal} 2147483647"
        "seed-word|${dummy} VERSION 1 COUNT 1 SEED abc|quorvex_add_dummy_records(broken): SEED 'abc' is not a decimal from -2147483648 to 2147483647"
        "seed-saturating|${dummy} VERSION 1 COUNT 1 SEED -2147483649|quorvex_add_dummy_records(broken): SEED '-2147483649' is not a decimal"
        "range-upper-prefix|${dummy} VERSION 1 COUNT 1 ADDRESS_RANGE 0X10000 0x20000|quorvex_add_dummy_records(broken): ADDRESS_RANGE bound '0X10000' is not a hexadecimal field"
        "range-17-digits|${dummy} VERSION 1 COUNT 1 ADDRESS_RANGE 0 10000000000000000|quorvex_add_dummy_records(broken): ADDRESS_RANGE bound '10000000000000000' is not a hexadecimal field"
        "range-narrow|${dummy} VERSION 1 COUNT 1 ADDRESS_RANGE 0x10000 0x100ff|quorvex_add_dummy_records(broken): ADDRESS_RANGE '0x10000' '0x100ff' ${range}"
        "range-reversed|${dummy} VERSION 1 COUNT 1 ADDRESS_RANGE 0x20000 0x10000|quorvex_add_dummy_records(broken): ADDRESS_RANGE '0x20000' '0x10000' ${range}"
        "range-top|${dummy} VERSION 1 COUNT 1 ADDRESS_RANGE FFFFFFFFFFFFFF80 FFFFFFFFFFFFFFFF|quorvex_add_dummy_records(broken): ADDRESS_RANGE 'FFFFFFFFFFFFFF80' 'FFFFFFFFFFFFFFFF' ${range}"
        "gate-missing|${gate}|quorvex_add_records_test(broken): SKU is required"
        "gate-sku|${gate} SKU 2x|quorvex_add_records_test(broken): SKU '2x' ${decimal} 65535"
        "gate-both|${gate} SKU 2 SYM s MAP m|quorvex_add_records_test(broken): give SYM or MAP, not both"
        "elf-symbols-map|${check} SKU 1 MAP m ELF_SYMBOLS|quorvex_add_check_records(broken): give ELF_SYMBOLS or MAP, not both: the map replaces every other symbol source"
        "gate-elf-symbols-map|${gate} SKU 2 ELF_SYMBOLS MAP m ALLOW_DATA|quorvex_add_records_test(broken): give ELF_SYMBOLS or MAP, not both: the map replaces every other symbol source"
        "also-counts|${check} SKU 1 ALSO_SKUS 2 3 ALSO_OUTPUTS c.txt|quorvex_add_check_records(broken): ALSO_SKUS gives 2 SKUs and ALSO_OUTPUTS 1 files: one file for each SKU"
        "also-outputs-alone|${check} SKU 1 ALSO_OUTPUTS c.txt|quorvex_add_check_records(broken): ALSO_SKUS gives 0 SKUs and ALSO_OUTPUTS 1 files"
        "also-sku-large|${check} SKU 1 ALSO_SKUS 2 65536 ALSO_OUTPUTS c.txt d.txt|quorvex_add_check_records(broken): ALSO_SKUS '65536' ${decimal} 65535"
        "also-sku-word|${check} SKU 1 ALSO_SKUS two ALSO_OUTPUTS c.txt|quorvex_add_check_records(broken): ALSO_SKUS 'two' ${decimal} 65535")
    string(REGEX MATCH "^([^|]*)[|]([^|]*)[|](.*)$" _ "${broken}")
    set(case "${CMAKE_MATCH_1}")
    set(call "${CMAKE_MATCH_2}")
    set(expected "${CMAKE_MATCH_3}")
    run(out failure ${CMAKE_COMMAND} -S ${consumer} -B ${WORK}/broken-${case} -G Ninja
        -DSAMPLE=${inputs} -DSAMPLE_SKU=2 "-DBROKEN=${call}" ${configureArguments})
    string(REPLACE "\n  " " " out "${out}")
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
        fail("the ${case} call is not refused with '${expected}':\n${out}")
    endif()
endforeach()

# Values at the edges of what the tool reads as written are taken.
foreach(accepted
        "${check} SKU 65535"
        "${check} SKU 1 ALSO_SKUS 0 65535 ALSO_OUTPUTS c.txt d.txt"
        "${dummy} VERSION 0 COUNT 0 SKU 0 SEED -2147483648"
        "${dummy} VERSION 65535 COUNT 2147483647 SEED +2147483647 ADDRESS_RANGE 0 0"
        "${dummy} VERSION 1 COUNT 1 ADDRESS_RANGE 0x 0x100"
        "${dummy} VERSION 1 COUNT 1 ADDRESS_RANGE FFFFFFFFFFFFFEFF FFFFFFFFFFFFFFFF"
        "${dummy} VERSION 1 COUNT 1 ADDRESS_RANGE 0xFFFFFFFF 0x00000001000000ff"
        "${gate} SKU 007"
        "${check} SKU 1 SYM s ELF_SYMBOLS ALLOW_DATA VERBOSE"
        "${gate} SKU 1 ELF_SYMBOLS ALLOW_DATA")
    run(out 0 ${CMAKE_COMMAND} -S ${consumer} -B ${WORK}/accepted -G Ninja
        -DSAMPLE=${inputs} -DSAMPLE_SKU=2 "-DBROKEN=${accepted}" ${configureArguments})
endforeach()

# A records test without FUNCTIONS has nothing to make records from: no update step.
run(out 0 ${CMAKE_COMMAND} -S ${consumer} -B ${WORK}/no-functions -G Ninja
    -DSAMPLE=${inputs} -DSAMPLE_SKU=2 "-DBROKEN=${gate} SKU 2" ${configureArguments})
run(out failure ${CMAKE_COMMAND} --build ${WORK}/no-functions --target broken-update)
if(NOT out MATCHES "unknown target 'broken-update'")
    fail("a records test without FUNCTIONS has an update step:\n${out}")
endif()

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

# The records tests pass on the records the build wrote. After one function's bytes change
# in the executable they fail, and the tool's line names the record; the other console's
# test still passes.
run(log 0 ${CMAKE_CTEST_COMMAND} --test-dir ${build} --output-on-failure)
execute_process(COMMAND sh -c "printf '\\377' | dd of=sample.elf bs=1 seek=656 conv=notrunc"
                WORKING_DIRECTORY ${inputs} RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0)
    fail("could not change a byte of AddValues in sample.elf")
endif()
run(log failure ${CMAKE_CTEST_COMMAND} --test-dir ${build} --output-on-failure)
foreach(expected
        "ps4_records_match [.]+   Passed"
        "ps3_records_match [.]+[*]+Failed"
        "Record 1 [(]\"AddValues\"[)] differs: hash 0x[0-9a-f]+ recorded, 0x[0-9a-f]+ now[.]\n"
        "Verified 5 records: 4 match, 1 differ[.]\n")
    if(NOT log MATCHES "${expected}")
        fail("the records tests do not show '${expected}':\n${log}")
    endif()
endforeach()
# Each records test leaves its JUnit report in its own binary folder, naming the record.
foreach(gate ps3_records_match ps4_records_match)
    if(NOT EXISTS ${build}/${gate}.junit.xml)
        fail("the records test ${gate} wrote no report ${build}/${gate}.junit.xml")
    endif()
endforeach()
file(READ ${build}/ps3_records_match.junit.xml report)
if(NOT report MATCHES "<testcase classname=\"quorvex[.]verify[.]sample[.]elf\" name=\"Record 1 [(]&quot;AddValues&quot;[)]\"")
    fail("the ps3 records test's report does not name record 1:\n${report}")
endif()

# The published records fail their gate too. Their update step writes them again from the
# changed executable, with the gate's own inputs, and the gate passes; the records of the
# build are not touched.
if(NOT log MATCHES "published_records_match [.]+[*]+Failed")
    fail("the published records' gate passes on a changed executable:\n${log}")
endif()
file(READ ${published} publishedBefore)
file(READ ${records}/ps3.txt builtBefore)
run(log 0 ${CMAKE_COMMAND} --build ${build} --target published_records_match-update)
run(out 0 ${tool} -elf ${inputs}/sample.elf -funcs ${inputs}/functions.txt
    -version ${inputs}/version.txt -sku 2 -sym ${inputs}/sample.sym -relativeto main
    -codeOnly -out ${WORK}/direct-published.txt)
file(READ ${WORK}/direct-published.txt direct)
file(READ ${published} publishedAfter)
file(READ ${records}/ps3.txt builtAfter)
if(publishedAfter STREQUAL publishedBefore OR NOT publishedAfter STREQUAL direct
   OR NOT builtAfter STREQUAL builtBefore)
    fail("the update step did not write the published records of the changed executable:\n"
         "${publishedBefore}\n${publishedAfter}\n${direct}")
endif()
run(log 0 ${CMAKE_CTEST_COMMAND} --test-dir ${build} -R "^published_records_match$"
    --output-on-failure)

# A failing run fails the build with the tool's own message and leaves the records alone
# (the decoys, which do not read the version file, are not run).
file(READ ${inputs}/version.txt versionText)
string(REPLACE "] 1234" "] 70000" versionText "${versionText}")
file(WRITE ${inputs}/version.txt "${versionText}")
build_consumer(log failure)
expect_steps("${log}" ps3_records ps4_records)
string(FIND "${log}" "Invalid game version, 70000. Version must be 0..65535" at)
if(at EQUAL -1)
    fail("the failed build does not show the tool's message:\n${log}")
endif()
expect_records("${ps3}" "${ps4}" "${decoys}")
# The failed step is not taken as done: the next build runs it again, and fails again.
build_consumer(log failure)
expect_steps("${log}" ps3_records ps4_records)
# A failing update step fails with the tool's message and leaves the published records as
# they were.
run(log failure ${CMAKE_COMMAND} --build ${build} --target published_records_match-update)
string(FIND "${log}" "Invalid game version, 70000. Version must be 0..65535" at)
file(READ ${published} published70000)
if(at EQUAL -1 OR NOT published70000 STREQUAL publishedAfter)
    fail("the failed update step changed the published records or hid the tool's "
         "message:\n${log}\n${published70000}")
endif()
