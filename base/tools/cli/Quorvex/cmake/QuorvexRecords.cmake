# Build steps that run quorvex: check records for a game executable, and decoy records.
#
# Both need the executable target Quorvex::quorvex: the package's imported target after
# find_package(Quorvex), or the alias of the tool built in the same tree after
# add_subdirectory or FetchContent. Each adds a custom command that writes OUTPUT and a
# target <name> (built by default) that depends on it. The command depends on every input
# file, on the tool itself and on a file holding its arguments, so the records are
# written again exactly when one of them changes. A failing run fails the build; the
# tool's own message stands in the build log.
#
#   quorvex_add_check_records(<name> OUTPUT <file> ELF <file> [PS4] FUNCTIONS <file>
#       VERSION_FILE <file> SKU <n> [SYM <file> | MAP <file>] [RELATIVE_TO <symbol>]
#       [VERBOSE])
#   quorvex_add_dummy_records(<name> OUTPUT <file> VERSION <n> COUNT <n> [SKU <n>]
#       [ADDRESS_RANGE <min> <max>] [NO_ACTION_FLAGS] [SEED <n>])
#
# Without SEED the decoys are drawn from the clock, so each run writes different ones; with
# it every run, on every machine, writes the same file.
#
# Relative input paths are taken from the current source folder, a relative OUTPUT from
# the current binary folder, as add_custom_command takes them. Inputs may be generator
# expressions such as $<TARGET_FILE:game>.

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
    if(name STREQUAL "" OR name MATCHES "^(OUTPUT|ELF|FUNCTIONS|VERSION_FILE|VERSION|COUNT)$")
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

# Adds the command that runs the tool with arguments to write output from inputs, and the
# target name that depends on it.
function(_quorvex_add_run name output comment arguments inputs)
    if(NOT TARGET Quorvex::quorvex)
        message(FATAL_ERROR "${name}: no target Quorvex::quorvex; call find_package(Quorvex) "
                            "or add the Quorvex source tree first")
    endif()
    # Written only when the arguments change, so that a changed argument reruns the command
    # with every generator.
    set(argumentsFile "${CMAKE_CURRENT_BINARY_DIR}/quorvex/${name}.arguments")
    string(REPLACE ";" "\n" argumentLines "${arguments}")
    file(CONFIGURE OUTPUT "${argumentsFile}" CONTENT "${argumentLines}\n" @ONLY)
    get_filename_component(outputFolder "${output}" DIRECTORY)
    add_custom_command(
        OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${outputFolder}"
        COMMAND Quorvex::quorvex ${arguments}
        DEPENDS ${inputs} "${argumentsFile}" Quorvex::quorvex
        COMMENT "${comment}"
        VERBATIM)
    add_custom_target(${name} ALL DEPENDS "${output}")
    set_target_properties(${name} PROPERTIES QUORVEX_OUTPUT "${output}")
endfunction()

function(quorvex_add_check_records name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "PS4;VERBOSE"
                          "OUTPUT;ELF;FUNCTIONS;VERSION_FILE;SKU;SYM;MAP;RELATIVE_TO" "")
    _quorvex_check_arguments(quorvex_add_check_records "${name}"
                             "${arg_UNPARSED_ARGUMENTS}" OUTPUT ELF FUNCTIONS VERSION_FILE SKU)
    if(DEFINED arg_SYM AND DEFINED arg_MAP)
        message(FATAL_ERROR "quorvex_add_check_records(${name}): give SYM or MAP, not both")
    endif()

    set(inputs)
    foreach(keyword ELF FUNCTIONS VERSION_FILE SYM MAP)
        if(DEFINED arg_${keyword})
            _quorvex_absolute_path(path "${arg_${keyword}}" "${CMAKE_CURRENT_SOURCE_DIR}")
            set(file_${keyword} "${path}")
            list(APPEND inputs "${path}")
        endif()
    endforeach()
    _quorvex_absolute_path(output "${arg_OUTPUT}" "${CMAKE_CURRENT_BINARY_DIR}")

    if(arg_PS4)
        set(arguments -ps4elf "${file_ELF}")
    else()
        set(arguments -elf "${file_ELF}")
    endif()
    list(APPEND arguments -funcs "${file_FUNCTIONS}" -version "${file_VERSION_FILE}"
         -sku "${arg_SKU}")
    if(DEFINED file_SYM)
        list(APPEND arguments -sym "${file_SYM}")
    endif()
    if(DEFINED file_MAP)
        list(APPEND arguments -map "${file_MAP}")
    endif()
    if(DEFINED arg_RELATIVE_TO)
        list(APPEND arguments -relativeto "${arg_RELATIVE_TO}")
    endif()
    if(arg_VERBOSE)
        list(APPEND arguments -verbose)
    endif()
    list(APPEND arguments -out "${output}")
    _quorvex_add_run(${name} "${output}" "Quorvex: check records ${name}" "${arguments}"
                     "${inputs}")
endfunction()

function(quorvex_add_dummy_records name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NO_ACTION_FLAGS" "OUTPUT;VERSION;COUNT;SKU;SEED"
                          "ADDRESS_RANGE")
    _quorvex_check_arguments(quorvex_add_dummy_records "${name}"
                             "${arg_UNPARSED_ARGUMENTS}" OUTPUT VERSION COUNT)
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
