# The README's CMake examples, built as a game's project would build them: the blocks of
# "Using Quorvex in a CMake build" around a small game that the 64-bit PowerPC cross
# compiler links (the stamp fixture then gives it the PS3 header fields), with the package
# installed from BUILD and found by find_package. Each symbol route runs: the executable's
# own symbols, and a .sym file the link step writes into the build tree. The records the
# build writes must be a direct run's; the records test passes, fails once a checked
# function changes, and passes again after the README's update command. Run by CTest with
# cmake -P and TOOL, STAMP, SOURCE (the tool's source tree), BUILD and WORK; skipped, saying
# so, without the cross compiler.
#
# The link step's command for the .sym route is this script too, with NM set and the
# executable and the .sym file after it: it writes the executable's .sym file from nm, at
# the functions' code addresses.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/ScriptSupport.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ToolchainSupport.cmake)

if(DEFINED NM)
    math(EXPR last "${CMAKE_ARGC} - 1")
    math(EXPR executable "${CMAKE_ARGC} - 2")
    read_nm_symbols(nm ${NM} ${CMAKE_ARGV${executable}})
    write_sym_file(nm code ${CMAKE_ARGV${last}})
    return()
endif()

find_game_toolchain(ps3 cc nm why)
if(why)
    message("SKIPPED: ${why}")
    return()
endif()

# The README's cmake blocks of the section, in order, and its sh block that updates.
file(READ ${SOURCE}/README.md readme)
string(FIND "${readme}" "\n## Using Quorvex in a CMake build\n" start)
string(FIND "${readme}" "\n### Moving a project to the code-only default\n" end)
math(EXPR length "${end} - ${start}")
string(SUBSTRING "${readme}" ${start} ${length} section)
string(REGEX MATCHALL "\n```cmake\n[^`]*```" blocks "${section}")
string(REGEX MATCHALL "\n```sh\n[^`]*```" shellBlocks "${section}")
list(TRANSFORM blocks REPLACE "^\n```cmake\n(.*)```$" "\\1")
list(LENGTH blocks count)
list(LENGTH shellBlocks shellCount)
if(NOT count EQUAL 3 OR NOT shellCount EQUAL 1)
    fail("the README's CMake section has not its three cmake blocks (the build steps, the "
         ".sym route, the records test) and its update commands:\n${section}")
endif()
list(GET blocks 0 stepsBlock)
list(GET blocks 1 symBlock)
list(GET blocks 2 gateBlock)
string(REGEX REPLACE "^\n```sh\n(.*)```$" "\\1" updateCommands "${shellBlocks}")

set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
run(out 0 ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

# The game's project: its executable stamped after the link, then the README's blocks.
# The .sym route finds the package itself, since its block is shown without that line.
function(write_project folder)
    file(MAKE_DIRECTORY ${folder}/integrity)
    file(COPY ${gameSource} DESTINATION ${folder})
    file(WRITE ${folder}/integrity/functions.txt "${gameFunctionList}")
    file(WRITE ${folder}/version.txt "[VERSION_NUMBER] 1234\n")
    string(JOIN "\n" text
        "cmake_minimum_required(VERSION 3.25)"
        "project(ReadmeGame C)"
        "add_executable(game game.c)"
        "add_custom_command(TARGET game POST_BUILD COMMAND ${STAMP} ps3 $<TARGET_FILE:game>"
        "    VERBATIM)"
        "set(GAME_SYM_COMMAND ${CMAKE_COMMAND} -DNM=${nm} -P ${CMAKE_CURRENT_LIST_FILE})"
        ${ARGN})
    file(WRITE ${folder}/CMakeLists.txt "${text}\n")
endfunction()

# Configures and builds folder into folder/build, the tool's package found in prefix and
# the game built by the cross compiler without position independence.
function(build_project folder)
    run(out 0 ${CMAKE_COMMAND} -S ${folder} -B ${folder}/build -G Ninja
        -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_SYSTEM_NAME=Linux
        -DCMAKE_SYSTEM_PROCESSOR=ppc64 -DCMAKE_C_COMPILER=${cc} -DCMAKE_C_FLAGS=-O1
        -DCMAKE_EXE_LINKER_FLAGS=-no-pie)
    run(out 0 ${CMAKE_COMMAND} --build ${folder}/build)
endfunction()

# Fails unless the build's check records are a direct run's with the symbol options.
function(expect_check_records folder)
    run(out 0 ${TOOL} -elf ${folder}/build/game -funcs ${folder}/integrity/functions.txt
        -version ${folder}/version.txt -sku 2 ${ARGN} -relativeto main -codeOnly
        -out ${WORK}/direct.txt)
    file(READ ${WORK}/direct.txt direct)
    file(READ ${folder}/build/tunables/check-records.txt built)
    if(NOT built STREQUAL direct)
        fail("the README's build wrote other records than a direct run with ${ARGN}:\n"
             "${built}\n${direct}")
    endif()
endfunction()

# The .sym route's build wrote the file in the build tree as the link step's byproduct,
# and its records are those of that file.
set(symProject ${WORK}/sym-route)
write_project(${symProject} "find_package(Quorvex 1.0 REQUIRED)" "${symBlock}")
build_project(${symProject})
if(NOT EXISTS ${symProject}/build/game.sym OR EXISTS ${symProject}/game.sym)
    fail("the link step did not write game.sym into the build tree")
endif()
expect_check_records(${symProject} -sym ${symProject}/build/game.sym)

# The executable's own symbols, with the decoys and the records test.
set(project ${WORK}/project)
write_project(${project} "${stepsBlock}" "${gateBlock}")
file(MAKE_DIRECTORY ${project}/tunables)
build_project(${project})
expect_check_records(${project} -elfSymbols)
if(NOT EXISTS ${project}/build/tunables/decoys.txt)
    fail("the README's build wrote no decoys")
endif()

# The update commands, as the README gives them, from the project's folder: the build
# step writes the published records, and git (not run here) would commit them.
string(REGEX MATCHALL "[^\n]+" updateLines "${updateCommands}")
list(GET updateLines 0 update)
if(NOT update MATCHES "^cmake --build build --target ([a-z_]+-update)$")
    fail("the README's update command is not cmake --build build --target NAME-update: "
         "${update}")
endif()
set(updateTarget ${CMAKE_MATCH_1})
set(published ${project}/tunables/published-check-records.txt)
function(update_records)
    execute_process(COMMAND ${CMAKE_COMMAND} --build build --target ${updateTarget}
                    WORKING_DIRECTORY ${project} RESULT_VARIABLE status OUTPUT_VARIABLE out
                    ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
        fail("${update} failed:\n${out}")
    endif()
endfunction()
update_records()
file(READ ${published} first)
file(READ ${project}/build/tunables/check-records.txt built)
if(NOT first STREQUAL built)
    fail("the update step wrote other records than the build step:\n${first}\n${built}")
endif()
run(log 0 ${CMAKE_CTEST_COMMAND} --test-dir ${project}/build --output-on-failure)

# A checked function changes: after the build the gate fails on the published records and
# names it; the update step writes the records anew, and the gate passes.
function(change_game from to)
    file(READ ${project}/game.c game)
    string(REPLACE "${from}" "${to}" changed "${game}")
    if(changed STREQUAL game)
        fail("game.c holds no '${from}'")
    endif()
    file(WRITE ${project}/game.c "${changed}")
endfunction()
change_game("return a + b;" "return a * b + 1;")
run(out 0 ${CMAKE_COMMAND} --build ${project}/build)
run(log failure ${CMAKE_CTEST_COMMAND} --test-dir ${project}/build --output-on-failure)
if(NOT log MATCHES "Record [0-9]+ [(]\"AddValues\"[)] differs: ")
    fail("the gate does not name the changed AddValues:\n${log}")
endif()
update_records()
file(READ ${published} second)
file(READ ${project}/build/tunables/check-records.txt built)
if(second STREQUAL first OR NOT second STREQUAL built)
    fail("the update step did not write the records of the changed game:\n${second}")
endif()
run(log 0 ${CMAKE_CTEST_COMMAND} --test-dir ${project}/build --output-on-failure)

# Changed again, and updated at once: the update step links the game first.
change_game("left < 0 ? 0 : left" "left < 1 ? 1 : left")
update_records()
file(READ ${published} third)
run(out 0 ${TOOL} -elf ${project}/build/game -funcs ${project}/integrity/functions.txt
    -version ${project}/version.txt -sku 2 -elfSymbols -relativeto main -codeOnly
    -out ${WORK}/direct.txt)
file(READ ${WORK}/direct.txt direct)
if(third STREQUAL second OR NOT third STREQUAL direct)
    fail("the update step did not link the changed game before writing the records:\n"
         "${third}\n${direct}")
endif()
run(log 0 ${CMAKE_CTEST_COMMAND} --test-dir ${project}/build --output-on-failure)
message("The README's CMake examples build, gate and update")
