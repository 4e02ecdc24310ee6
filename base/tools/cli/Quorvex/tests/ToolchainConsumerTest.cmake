# Builds the game project in toolchain/ on the small game that the 64-bit PowerPC cross
# compiler linked and the stamp fixture gave the PS3 header fields: its build steps read the
# executable's own symbols (ELF_SYMBOLS), and by default refuse a list entry that names
# data, in the build and in the records test, with the tool's message; ALLOW_DATA lets it
# through. Run by CTest with cmake -P and TOOL, STAMP, SOURCE (the tool's source tree) and
# WORK. Without the cross compiler the test skips, saying so.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/ScriptSupport.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ToolchainSupport.cmake)

find_game_toolchain(ps3 cc nm why)
if(why)
    message("SKIPPED: ${why}")
    return()
endif()

set(inputs ${WORK}/inputs)
set(build ${WORK}/build)
set(game ${inputs}/game.elf)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${inputs})
build_game(${cc} ${game})
read_nm_symbols(nm ${nm} ${game})
stamp_game(ps3 ${game})
file(WRITE ${inputs}/functions.txt "${gameFunctionList}")
file(WRITE ${inputs}/version.txt "[VERSION_NUMBER] 1234\n")

function(configure allowData)
    run(out 0 ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/toolchain -B ${build} -G Ninja
        -DQUORVEX_SOURCE=${SOURCE} -DQUORVEX_EXECUTABLE=${TOOL} -DGAME=${game}
        -DFUNCTIONS=${inputs}/functions.txt -DVERSION_FILE=${inputs}/version.txt
        -DALLOW_DATA=${allowData})
endfunction()

# Fails unless the records the build wrote are those of a direct run with options.
function(expect_direct_records)
    run(out 0 ${TOOL} -elf ${game} -funcs ${inputs}/functions.txt
        -version ${inputs}/version.txt -sku 2 ${ARGN} -out ${WORK}/direct.txt)
    file(READ ${WORK}/direct.txt direct)
    file(READ ${build}/records/game.txt built)
    if(NOT built STREQUAL direct)
        fail("the build's records differ from a direct run's with ${ARGN}:\n${built}\n${direct}")
    endif()
endfunction()

# Fails unless text shows the tool's refusal of the table of scores.
nm_symbol(nm scores addresses address size)
math(EXPR bytes "${size}")
string(CONCAT refusal "Function \"scores\" at ${address} (${bytes} bytes) is not inside "
    "executable, read-only code: it lies in a writable segment.\n")
function(expect_refusal what text)
    string(FIND "${text}" "${refusal}" at)
    if(at EQUAL -1)
        fail("the ${what} does not fail with the tool's guard:\n${text}")
    endif()
endfunction()

# The functions' code passes the guard, in the build and in the test.
configure(OFF)
run(log 0 ${CMAKE_COMMAND} --build ${build})
expect_direct_records(-elfSymbols -codeOnly)
run(log 0 ${CMAKE_CTEST_COMMAND} --test-dir ${build} --output-on-failure)
file(READ ${build}/records/game.txt codeRecords)

# The table of scores fails the build by default, and the records stay as they were.
file(APPEND ${inputs}/functions.txt "scores\n")
run(log failure ${CMAKE_COMMAND} --build ${build})
expect_refusal(build "${log}")
file(READ ${build}/records/game.txt records)
if(NOT records STREQUAL codeRecords)
    fail("the failed build changed the records:\n${records}")
endif()

# ALLOW_DATA lets it through, as the tool without -codeOnly does.
configure(ON)
run(log 0 ${CMAKE_COMMAND} --build ${build})
expect_direct_records(-elfSymbols)
run(log 0 ${CMAKE_CTEST_COMMAND} --test-dir ${build} --output-on-failure)

# The records test refuses the same records by default.
configure(OFF)
run(log failure ${CMAKE_CTEST_COMMAND} --test-dir ${build} --output-on-failure)
expect_refusal("records test" "${log}")
message("The build steps refuse data by default and take it with ALLOW_DATA")
