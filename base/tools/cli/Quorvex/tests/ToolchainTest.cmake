# The tool on an executable that a real toolchain built: the small game of toolchain/,
# compiled and linked for CONSOLE (ps3: 64-bit big-endian PowerPC, whose function symbols
# name descriptors; ps4: x86-64), then stamped with the console's header fields. Its
# symbols as the tool reads them from the executable (-elfSymbols) must give the records
# that a .sym file written from nm's code addresses gives; nm's plain symbols, which name
# the descriptors, must fail the code-only guard; and -inspect must say why the linked
# file fits neither profile until it is stamped. Run by CTest with cmake -P and CONSOLE,
# TOOL, STAMP, EMULATOR (what runs both in a cross build), WINDOWS (the tool is a Windows
# program) and WORK. Without the console's compiler the test skips, saying so.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/ScriptSupport.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ToolchainSupport.cmake)
set(CAPTURE_CRLF ${WINDOWS})

find_game_toolchain(${CONSOLE} cc nm why)
if(why)
    message("SKIPPED: ${why}")
    return()
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(linked ${WORK}/linked.elf)
set(game ${WORK}/game.elf)
build_game(${cc} ${linked})
file(COPY_FILE ${linked} ${game})
stamp_game(${CONSOLE} ${game})
file(WRITE ${WORK}/functions.txt "${gameFunctionList}")
file(WRITE ${WORK}/data.txt "main\nscores\n")
file(WRITE ${WORK}/version.txt "[VERSION_NUMBER] 1234\n")
set(tool ${EMULATOR} ${TOOL})
set(versionLine "Game version 1234, SKU ID 2 = version code 0x000204d2\n")
set(generated "${versionLine}Generated CRCs for 4 functions.\n")
if(CONSOLE STREQUAL "ps3")
    set(elfOption -elf)
    set(machine 0x0015)
    set(order "big-endian (0x02)")
else()
    set(elfOption -ps4elf)
    set(machine 0x003e)
    set(order "little-endian (0x01)")
endif()
set(inputs -funcs ${WORK}/functions.txt -version ${WORK}/version.txt -sku 2)

# nm reads the file as the linker wrote it: it takes the stamped PS4 type for no executable.
read_nm_symbols(nm ${nm} ${linked})
write_sym_file(nm code ${WORK}/code.sym)
write_sym_file(nm addresses ${WORK}/plain.sym)

# -inspect, before and after stamping: the header as the linker wrote it, then each
# profile's verdict, every failed check with the value found and the value expected.
elf_field(abi ${linked} 7 1)
math(EXPR abi "${abi}" OUTPUT_FORMAT HEXADECIMAL)
string(REGEX REPLACE "^0x(.)$" "0x0\\1" abi "${abi}")
set(ps3Abi "OS ABI ${abi}, expected 0x66")
set(ps4Abi "OS ABI ${abi}, expected 0x09")
set(ps4Type "type 0x0002, expected 0xfe10")
if(CONSOLE STREQUAL "ps3")
    string(CONCAT linkedProfiles "PS3 (-elf): ${ps3Abi}\n"
        "PS4 (-ps4elf): ${ps4Abi}; ${ps4Type}; machine 0x0015, expected 0x003e\n")
    set(stampedHeader "OS ABI: 0x66\nType: 0x0002\n")
    string(CONCAT stampedProfiles "PS3 (-elf): fits\nPS4 (-ps4elf): OS ABI 0x66, expected 0x09; "
        "${ps4Type}; machine 0x0015, expected 0x003e\n")
else()
    string(CONCAT linkedProfiles "PS3 (-elf): ${ps3Abi}; machine 0x003e, expected 0x0015\n"
        "PS4 (-ps4elf): ${ps4Abi}; ${ps4Type}\n")
    set(stampedHeader "OS ABI: 0x09\nType: 0xfe10\n")
    string(CONCAT stampedProfiles "PS3 (-elf): OS ABI 0x09, expected 0x66; "
        "type 0xfe10, expected 0x0002; machine 0x003e, expected 0x0015\nPS4 (-ps4elf): fits\n")
endif()
elf_field(programHeaders ${linked} 56 2)
elf_field(sections ${linked} 60 2)
set(counts "Machine: ${machine}\nProgram headers: ${programHeaders}\nSections: ${sections}\n")
set(hex "0x[0-9a-f]+")
string(CONCAT programHeaderLine "Program header [0-9]+: type ${hex}, "
    "flags [R-][W-][X-] [(]${hex}[)], offset ${hex}, address ${hex}, file size ${hex}, "
    "memory size ${hex}\n")
function(expect_inspect name file header profiles)
    capture(out status ${tool} -verbose -inspect ${file})
    set(known "'${file}': 64-bit ELF file\nByte order: ${order}\n${header}${counts}${profiles}")
    string(LENGTH "${known}" length)
    string(SUBSTRING "${out}" 0 ${length} start)
    if(NOT status EQUAL 0 OR NOT start STREQUAL known)
        fail("-inspect on the ${name} game ends with ${status} and prints\n${out}\nnot first\n"
             "${known}")
    endif()
    string(SUBSTRING "${out}" ${length} -1 rest)
    string(REPEAT "${programHeaderLine}" ${programHeaders} segments)
    if(NOT rest MATCHES "^${segments}Symbols: [0-9]+\n")
        fail("-inspect on the ${name} game does not list ${programHeaders} program headers "
             "and the symbol count:\n${rest}")
    endif()
    # Each function's line names its code, as nm's code address gives it.
    foreach(function IN LISTS gameFunctions)
        nm_symbol(nm ${function} code address size)
        string(FIND "${rest}" "\n  ${function}: address ${address}, size ${size}\n" at)
        if(at EQUAL -1)
            fail("-inspect on the ${name} game does not list ${function} at its code "
                 "${address}, size ${size}:\n${rest}")
        endif()
    endforeach()
endfunction()
expect_inspect(linked ${linked} "OS ABI: ${abi}\nType: 0x0002\n" "${linkedProfiles}")
expect_inspect(stamped ${game} "${stampedHeader}" "${stampedProfiles}")

# The linked file, not stamped, is refused as a console's executable, as before.
if(CONSOLE STREQUAL "ps3")
    set(refusal "'${linked}' is not a PS3 ELF file (Invalid OS ABI).\n")
else()
    set(refusal "'${linked}' is not a PS4 ELF file (Invalid OS ABI).\n")
endif()
expect_run(5 "${versionLine}${refusal}" ${tool} ${elfOption} ${linked} ${inputs} -elfSymbols
           -out ${WORK}/refused.txt)

# The executable's symbols, nm's code addresses, and both sources together (the
# executable's values win) give the same records, through the guard.
expect_run(0 "${generated}" ${tool} ${elfOption} ${game} ${inputs} -sym ${WORK}/code.sym
           -codeOnly -out ${WORK}/code.txt)
file(READ ${WORK}/code.txt codeRecords)
foreach(symbols "-elfSymbols" "-sym;${WORK}/plain.sym;-elfSymbols")
    expect_run(0 "${generated}" ${tool} ${elfOption} ${game} ${inputs} ${symbols} -codeOnly
               -out ${WORK}/elf.txt)
    file(READ ${WORK}/elf.txt elfRecords)
    if(NOT elfRecords STREQUAL codeRecords)
        fail("records from ${symbols} differ from those of nm's code addresses:\n"
             "${elfRecords}\n${codeRecords}")
    endif()
endforeach()
# Every record holds its function's code address and size.
capture(out status ${tool} -decode ${WORK}/code.txt)
if(NOT status EQUAL 0)
    fail("-decode ends with ${status}:\n${out}")
endif()
set(index 0)
foreach(function IN LISTS gameFunctions)
    nm_symbol(nm ${function} code address size)
    set(fields "Record ${index}:\nVersion: [^\n]+\nOffset:  ${address} [^\n]+\n")
    if(NOT out MATCHES "${fields}Length:  ${size} ")
        fail("record ${index} does not hold ${function}'s code, ${address}, ${size}:\n${out}")
    endif()
    math(EXPR index "${index} + 1")
endforeach()
# The verify run takes the executable's symbols and the guard alike.
expect_run(0 "${versionLine}Verified 4 records: 4 match, 0 differ.\n" ${tool} -verify
           ${WORK}/code.txt ${elfOption} ${game} ${inputs} -elfSymbols -codeOnly)

# A range of data fails the guard, and no records are written; without the guard the run
# hashes it as it always has.
nm_symbol(nm scores addresses address size)
math(EXPR bytes "${size}")
set(dataInputs -funcs ${WORK}/data.txt -version ${WORK}/version.txt -sku 2)
string(CONCAT refusal "Function \"scores\" at ${address} (${bytes} bytes) is not inside "
    "executable, read-only code: it lies in a writable segment.\n")
expect_run(8 "${versionLine}${refusal}" ${tool} ${elfOption} ${game} ${dataInputs} -elfSymbols
           -codeOnly -out ${WORK}/data-records.txt)
if(EXISTS ${WORK}/data-records.txt)
    fail("the run that failed the guard wrote records")
endif()
expect_run(0 "${versionLine}Generated CRCs for 2 functions.\n"
           ${tool} ${elfOption} ${game} ${dataInputs} -elfSymbols -out ${WORK}/data-records.txt)

# nm's plain symbols: on 64-bit PowerPC each function's symbol names its descriptor, in the
# writable data, which the guard refuses at the first entry. Without the guard the run
# goes on as it always has, and hashes the descriptors.
if(CONSOLE STREQUAL "ps3")
    nm_symbol(nm main addresses address size)
    math(EXPR bytes "${size}")
    string(CONCAT refusal "Function \"main\" at ${address} (${bytes} bytes) is not inside "
        "executable, read-only code: it lies in a writable segment.\n")
    expect_run(8 "${versionLine}${refusal}" ${tool} -elf ${game} ${inputs}
               -sym ${WORK}/plain.sym -codeOnly -out ${WORK}/plain.txt)
    expect_run(0 "${generated}" ${tool} -elf ${game} ${inputs} -sym ${WORK}/plain.sym
               -out ${WORK}/plain.txt)
    file(READ ${WORK}/plain.txt plainRecords)
    if(plainRecords STREQUAL codeRecords)
        fail("nm's descriptor addresses give the records of the code")
    endif()
endif()
message("The ${CONSOLE} game's records come from its code, by either symbol source")
