# Build steps that run quorvex: check records for a game executable, and decoy records;
# and a CTest test that verifies a records file against the executable.
#
# All need the executable target Quorvex::quorvex: the package's imported target after
# find_package(Quorvex), or the alias of the tool built in the same tree after
# add_subdirectory or FetchContent. Each adds a custom command that writes OUTPUT and a
# target <name> (built by default) that depends on it. The command depends on every input
# file, on the tool itself and on a file holding its arguments, so the records are
# written again exactly when one of them changes. A failing run fails the build; the
# tool's own message stands in the build log.
#
#   quorvex_add_check_records(<name> OUTPUT <file> ELF <file> [PS4] FUNCTIONS <file>
#       VERSION_FILE <file> SKU <n> [SYM <file> | MAP <file>] [ELF_SYMBOLS]
#       [RELATIVE_TO <symbol>] [ALLOW_DATA] [VERBOSE]
#       [ALSO_SKUS <n>... ALSO_OUTPUTS <file>...])
#   quorvex_add_dummy_records(<name> OUTPUT <file> VERSION <n> COUNT <n> [SKU <n>]
#       [ADDRESS_RANGE <min> <max>] [NO_ACTION_FLAGS] [SEED <n>])
#   quorvex_add_records_test(<name> RECORDS <file> ELF <file> [PS4] VERSION_FILE <file>
#       SKU <n> [FUNCTIONS <file>] [SYM <file> | MAP <file>] [ELF_SYMBOLS]
#       [RELATIVE_TO <symbol>] [ALLOW_DATA])
#
# ALSO_SKUS and ALSO_OUTPUTS, of equal counts, make the one command write more records
# files, the records of the first SKU to the first file and so on (-alsoSku): each the
# same as a step with that SKU alone would write, from one pass over the executable.
#
# The symbols come from a .sym file (SYM), from the executable's own symbol table
# (ELF_SYMBOLS: any toolchain's executable that is not stripped; beside SYM, a name in both
# keeps the executable's values) or from a linker map (MAP), which replaces every other
# source and so goes with neither. Both steps pass -codeOnly: every range the tool reads
# must lie in executable, read-only code, and an entry that names data, such as a function
# symbol that names a 64-bit PowerPC descriptor, fails the build or the test with the
# tool's message. ALLOW_DATA lets such ranges through, as the tool does without -codeOnly.
#
# The values are checked when the project is configured: SKU, each of ALSO_SKUS and VERSION
# decimals from 0 to 65535, COUNT from 0 to 2147483647, SEED a signed 32-bit decimal, ADDRESS_RANGE two
# hexadecimal fields the dummy run accepts as a range. The tool reads decimals as atoi
# does, so an unchecked "two" would run as 0.
#
# The test runs quorvex -verify: it passes when every record matches (status 0) and fails
# otherwise, with the tool's lines naming each differing record in the test's output. The
# records file may be one the build writes (the test then runs after a build) or one kept
# in the game's tree, such as the published records.
#
# With FUNCTIONS the records test also adds a target <name>-update, not built by default,
# that writes RECORDS again by a generation run of the same inputs and guards: after an
# intended change, build it and commit the records. Without FUNCTIONS there is no list to
# make records from, and no such target.
#
# Without SEED the decoys are drawn from the clock, so each run writes different ones; with
# it every run, on every machine, writes the same file.
#
# Relative input paths, RECORDS among them, are taken from the current source folder, a
# relative OUTPUT from the current binary folder, as add_custom_command takes them. Inputs
# may be generator expressions such as $<TARGET_FILE:game>.

include_guard(GLOBAL)

# Sets <variable> to path made absolute against base, leaving generator expressions alone.
function(_quorvex_absolute_path variable path base)
    if(path MATCHES "\\$<")
        set(${variable} "${path}" PARENT_SCOPE)
    else()
        get_filename_component(absolute "${path}" ABSOLUTE BASE_DIR "${base}")
        set(${variable} "${absolute}" PARENT_SCOPE)
    endif()
endfunction()

# Fails the configuration when a keyword is missing or an argument is not understood.
function(_quorvex_check_arguments function name unparsed)
    set(keywords "OUTPUT|RECORDS|ELF|FUNCTIONS|VERSION_FILE|VERSION|COUNT")
    if(name STREQUAL "" OR name MATCHES "^(${keywords})$")
        message(FATAL_ERROR "${function}: the first argument is the name of the target")
    endif()
    if(NOT unparsed STREQUAL "")
        message(FATAL_ERROR "${function}(${name}): arguments not understood: ${unparsed}")
    endif()
    foreach(keyword IN LISTS ARGN)
        if("${arg_${keyword}}" STREQUAL "")
            message(FATAL_ERROR "${function}(${name}): ${keyword} is required")
        endif()
    endforeach()
endfunction()

# Fails the configuration unless value is a plain decimal from 0 to max, which the tool
# reads as the same number (it reads decimals as atoi does, so "two" would be 0 and "2x"
# would be 2).
function(_quorvex_check_decimal function name keyword value max)
    set(what "a decimal from 0 to ${max}")
    if(NOT value MATCHES "^0*([0-9]+)$")
        message(FATAL_ERROR "${function}(${name}): ${keyword} '${value}' is not ${what}")
    endif()
    string(LENGTH "${CMAKE_MATCH_1}" digits)
    if(digits GREATER 10 OR CMAKE_MATCH_1 GREATER max)
        message(FATAL_ERROR "${function}(${name}): ${keyword} '${value}' is not ${what}")
    endif()
endfunction()

# A seed is any decimal the tool reads as the same number: an optional sign and digits
# within the 32-bit signed range, beyond which the tool's reading saturates.
function(_quorvex_check_seed function name value)
    set(what "a decimal from -2147483648 to 2147483647")
    if(NOT value MATCHES "^([+-]?)0*([0-9]+)$")
        message(FATAL_ERROR "${function}(${name}): SEED '${value}' is not ${what}")
    endif()
    string(LENGTH "${CMAKE_MATCH_2}" digits)
    if(CMAKE_MATCH_1 STREQUAL "-")
        set(limit 2147483648)
    else()
        set(limit 2147483647)
    endif()
    if(digits GREATER 10 OR CMAKE_MATCH_2 GREATER limit)
        message(FATAL_ERROR "${function}(${name}): SEED '${value}' is not ${what}")
    endif()
endfunction()

# Sets high and low to the 32-bit halves of a hexadecimal field by the tool's rule (an
# optional lower-case 0x and at most 16 digits of either case; no digits read as 0), or
# fails the configuration naming the bound. CMake's arithmetic is signed 64-bit, so the
# value is kept in two halves.
function(_quorvex_hex_halves function name value high low)
    if(NOT value MATCHES "^(0x)?([0-9a-fA-F]*)$")
        message(FATAL_ERROR "${function}(${name}): ADDRESS_RANGE bound '${value}' is not a "
                            "hexadecimal field (an optional 0x and at most 16 digits)")
    endif()
    set(digits "0000000000000000${CMAKE_MATCH_2}")
    string(LENGTH "${CMAKE_MATCH_2}" count)
    if(count GREATER 16)
        message(FATAL_ERROR "${function}(${name}): ADDRESS_RANGE bound '${value}' is not a "
                            "hexadecimal field (an optional 0x and at most 16 digits)")
    endif()
    string(SUBSTRING "${digits}" ${count} 8 highDigits)
    math(EXPR offset "${count} + 8")
    string(SUBSTRING "${digits}" ${offset} 8 lowDigits)
    math(EXPR highValue "0x${highDigits}")
    math(EXPR lowValue "0x${lowDigits}")
    set(${high} ${highValue} PARENT_SCOPE)
    set(${low} ${lowValue} PARENT_SCOPE)
endfunction()

# Fails the configuration unless min and max are a range the dummy run accepts: 0 0 (no
# range), or min below max and at least 256 bytes apart.
function(_quorvex_check_range function name min max)
    _quorvex_hex_halves(${function} ${name} "${min}" minHigh minLow)
    _quorvex_hex_halves(${function} ${name} "${max}" maxHigh maxLow)
    if(minHigh EQUAL 0 AND minLow EQUAL 0 AND maxHigh EQUAL 0 AND maxLow EQUAL 0)
        return()
    endif()
    # min + 256 <= max, carried from the low half into the high one.
    math(EXPR endLow "${minLow} + 256")
    math(EXPR endHigh "${minHigh} + (${endLow} >> 32)")
    math(EXPR endLow "${endLow} & 0xFFFFFFFF")
    if(endHigh LESS maxHigh OR (endHigh EQUAL maxHigh AND endLow LESS_EQUAL maxLow))
        return()
    endif()
    message(FATAL_ERROR "${function}(${name}): ADDRESS_RANGE '${min}' '${max}' is not a range "
                        "the dummy run accepts (min below max and at least 256 bytes apart, "
                        "or 0 0 for none)")
endfunction()

# Makes target wait for the target that makes the tool, when this project makes it in a
# build of its own (the host tool of a cross build).
function(_quorvex_wait_for_tool target)
    get_target_property(builtBy Quorvex::quorvex QUORVEX_BUILT_BY)
    if(builtBy)
        add_dependencies(${target} ${builtBy})
    endif()
endfunction()

# Adds the command that runs the tool with arguments to write outputs (one file or more)
# from inputs, and the target name that depends on them.
function(_quorvex_add_run name outputs comment arguments inputs)
    if(NOT TARGET Quorvex::quorvex)
        message(FATAL_ERROR "${name}: no target Quorvex::quorvex; call find_package(Quorvex) "
                            "or add the Quorvex source tree first")
    endif()
    # Written only when the arguments change, so that a changed argument reruns the command
    # with every generator.
    set(argumentsFile "${CMAKE_CURRENT_BINARY_DIR}/quorvex/${name}.arguments")
    string(REPLACE ";" "\n" argumentLines "${arguments}")
    file(CONFIGURE OUTPUT "${argumentsFile}" CONTENT "${argumentLines}\n" @ONLY)
    set(outputFolders)
    foreach(output IN LISTS outputs)
        get_filename_component(outputFolder "${output}" DIRECTORY)
        list(APPEND outputFolders "${outputFolder}")
    endforeach()
    list(REMOVE_DUPLICATES outputFolders)
    add_custom_command(
        OUTPUT ${outputs}
        COMMAND "${CMAKE_COMMAND}" -E make_directory ${outputFolders}
        COMMAND Quorvex::quorvex ${arguments}
        DEPENDS ${inputs} "${argumentsFile}" Quorvex::quorvex
        COMMENT "${comment}"
        VERBATIM)
    add_custom_target(${name} ALL DEPENDS ${outputs})
    _quorvex_wait_for_tool(${name})
    set_target_properties(${name} PROPERTIES QUORVEX_OUTPUT "${outputs}")
endfunction()

# The inputs that the check records step and the records test give the tool alike: the
# executable (-elf, or -ps4elf with PS4), the function list, the version file, the SKU, a
# .sym or map file, the executable's symbols, the relative-to symbol, and the code-only
# guard unless data is allowed. A macro, so that it reads the caller's parsed arg_ values;
# it sets arguments (the options) and inputs (the files, absolute).
macro(_quorvex_program_arguments function name)
    if(DEFINED arg_SYM AND DEFINED arg_MAP)
        message(FATAL_ERROR "${function}(${name}): give SYM or MAP, not both")
    endif()
    if(arg_ELF_SYMBOLS AND DEFINED arg_MAP)
        message(FATAL_ERROR "${function}(${name}): give ELF_SYMBOLS or MAP, not both: the "
                            "map replaces every other symbol source")
    endif()
    _quorvex_check_decimal(${function} ${name} SKU "${arg_SKU}" 65535)
    set(inputs)
    foreach(keyword ELF FUNCTIONS VERSION_FILE SYM MAP)
        if(DEFINED arg_${keyword})
            _quorvex_absolute_path(path "${arg_${keyword}}" "${CMAKE_CURRENT_SOURCE_DIR}")
            set(file_${keyword} "${path}")
            list(APPEND inputs "${path}")
        endif()
    endforeach()
    if(arg_PS4)
        set(arguments -ps4elf "${file_ELF}")
    else()
        set(arguments -elf "${file_ELF}")
    endif()
    if(DEFINED file_FUNCTIONS)
        list(APPEND arguments -funcs "${file_FUNCTIONS}")
    endif()
    list(APPEND arguments -version "${file_VERSION_FILE}" -sku "${arg_SKU}")
    if(DEFINED file_SYM)
        list(APPEND arguments -sym "${file_SYM}")
    endif()
    if(arg_ELF_SYMBOLS)
        list(APPEND arguments -elfSymbols)
    endif()
    if(DEFINED file_MAP)
        list(APPEND arguments -map "${file_MAP}")
    endif()
    if(DEFINED arg_RELATIVE_TO)
        list(APPEND arguments -relativeto "${arg_RELATIVE_TO}")
    endif()
    if(NOT arg_ALLOW_DATA)
        list(APPEND arguments -codeOnly)
    endif()
endmacro()

function(quorvex_add_check_records name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "PS4;VERBOSE;ELF_SYMBOLS;ALLOW_DATA"
                          "OUTPUT;ELF;FUNCTIONS;VERSION_FILE;SKU;SYM;MAP;RELATIVE_TO"
                          "ALSO_SKUS;ALSO_OUTPUTS")
    _quorvex_check_arguments(quorvex_add_check_records "${name}"
                             "${arg_UNPARSED_ARGUMENTS}" OUTPUT ELF FUNCTIONS VERSION_FILE SKU)
    _quorvex_program_arguments(quorvex_add_check_records ${name})
    _quorvex_absolute_path(output "${arg_OUTPUT}" "${CMAKE_CURRENT_BINARY_DIR}")
    if(arg_VERBOSE)
        list(APPEND arguments -verbose)
    endif()
    list(APPEND arguments -out "${output}")
    set(outputs "${output}")
    list(LENGTH arg_ALSO_SKUS skuCount)
    list(LENGTH arg_ALSO_OUTPUTS outputCount)
    if(NOT skuCount EQUAL outputCount)
        message(FATAL_ERROR "quorvex_add_check_records(${name}): ALSO_SKUS gives ${skuCount} "
                            "SKUs and ALSO_OUTPUTS ${outputCount} files: one file for each SKU")
    endif()
    foreach(sku alsoOutput IN ZIP_LISTS arg_ALSO_SKUS arg_ALSO_OUTPUTS)
        _quorvex_check_decimal(quorvex_add_check_records ${name} ALSO_SKUS "${sku}" 65535)
        _quorvex_absolute_path(path "${alsoOutput}" "${CMAKE_CURRENT_BINARY_DIR}")
        list(APPEND arguments -alsoSku "${sku}" "${path}")
        list(APPEND outputs "${path}")
    endforeach()
    _quorvex_add_run(${name} "${outputs}" "Quorvex: check records ${name}" "${arguments}"
                     "${inputs}")
endfunction()

function(quorvex_add_dummy_records name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NO_ACTION_FLAGS" "OUTPUT;VERSION;COUNT;SKU;SEED"
                          "ADDRESS_RANGE")
    _quorvex_check_arguments(quorvex_add_dummy_records "${name}"
                             "${arg_UNPARSED_ARGUMENTS}" OUTPUT VERSION COUNT)
    _quorvex_check_decimal(quorvex_add_dummy_records ${name} VERSION "${arg_VERSION}" 65535)
    _quorvex_check_decimal(quorvex_add_dummy_records ${name} COUNT "${arg_COUNT}" 2147483647)
    if(DEFINED arg_SKU)
        _quorvex_check_decimal(quorvex_add_dummy_records ${name} SKU "${arg_SKU}" 65535)
    endif()
    if(DEFINED arg_SEED)
        _quorvex_check_seed(quorvex_add_dummy_records ${name} "${arg_SEED}")
    endif()
    _quorvex_absolute_path(output "${arg_OUTPUT}" "${CMAKE_CURRENT_BINARY_DIR}")

    set(arguments -dummyCRCs "${arg_VERSION}" "${arg_COUNT}")
    if(DEFINED arg_SKU)
        list(APPEND arguments -sku "${arg_SKU}")
    endif()
    if(DEFINED arg_ADDRESS_RANGE)
        list(LENGTH arg_ADDRESS_RANGE rangeLength)
        if(NOT rangeLength EQUAL 2)
            message(FATAL_ERROR
                    "quorvex_add_dummy_records(${name}): ADDRESS_RANGE takes <min> <max>")
        endif()
        list(GET arg_ADDRESS_RANGE 0 rangeMin)
        list(GET arg_ADDRESS_RANGE 1 rangeMax)
        _quorvex_check_range(quorvex_add_dummy_records ${name} "${rangeMin}" "${rangeMax}")
        list(APPEND arguments -addrRange ${arg_ADDRESS_RANGE})
    endif()
    if(arg_NO_ACTION_FLAGS)
        list(APPEND arguments -noActionFlags)
    endif()
    if(DEFINED arg_SEED)
        list(APPEND arguments -seed "${arg_SEED}")
    endif()
    list(APPEND arguments -out "${output}")
    _quorvex_add_run(${name} "${output}" "Quorvex: dummy records ${name}" "${arguments}" "")
endfunction()

function(quorvex_add_records_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "PS4;ELF_SYMBOLS;ALLOW_DATA"
                          "RECORDS;ELF;FUNCTIONS;VERSION_FILE;SKU;SYM;MAP;RELATIVE_TO" "")
    _quorvex_check_arguments(quorvex_add_records_test "${name}"
                             "${arg_UNPARSED_ARGUMENTS}" RECORDS ELF VERSION_FILE SKU)
    _quorvex_program_arguments(quorvex_add_records_test ${name})
    if(NOT TARGET Quorvex::quorvex)
        message(FATAL_ERROR "${name}: no target Quorvex::quorvex; call find_package(Quorvex) "
                            "or add the Quorvex source tree first")
    endif()
    _quorvex_absolute_path(records "${arg_RECORDS}" "${CMAKE_CURRENT_SOURCE_DIR}")
    if(DEFINED arg_FUNCTIONS)
        # The records written again from the current build with the test's own inputs and
        # guards, through the tool's output file, so that a failed run leaves them as they
        # were. Built only when asked for: accepting a change is the developer's call.
        add_custom_target(${name}-update
            COMMAND Quorvex::quorvex ${arguments} -out "${records}"
            COMMENT "Quorvex: update records ${name}"
            VERBATIM)
        _quorvex_wait_for_tool(${name}-update)
    endif()
    # A JUnit report beside the test, in the folder that calls this function, for CI
    # dashboards that collect such reports; it is written again by every test run.
    list(PREPEND arguments -verify "${records}")
    list(APPEND arguments -junit "${CMAKE_CURRENT_BINARY_DIR}/${name}.junit.xml")
    # The tool itself, never through CMAKE_CROSSCOMPILING_EMULATOR: it runs on the build
    # machine whatever the game is built for.
    add_test(NAME ${name} COMMAND "$<TARGET_FILE:Quorvex::quorvex>" ${arguments})
endfunction()
