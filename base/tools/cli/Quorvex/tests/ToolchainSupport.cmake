# Helpers of the test scripts that build the small game of toolchain/ with a real
# toolchain: the 64-bit big-endian PowerPC cross compiler for the PS3 profile, an x86-64
# Linux compiler for the PS4 profile, and binutils' nm for each. Include after
# ScriptSupport.cmake; STAMP names the stamp fixture (quorvex_stamp_console) and EMULATOR
# what runs it in a cross build.

set(gameSource ${CMAKE_CURRENT_LIST_DIR}/toolchain/game.c)
# The game's functions, as a function list names them (two with flags), in list order.
set(gameFunctions main AddValues UpdatePlayer CheckIntegrity)
set(gameFunctionList "main\nAddValues 1\nUpdatePlayer 3\nCheckIntegrity\n")

# Sets cc and nm to the compiler and the nm of console (ps3 or ps4), or sets why to the
# reason there are none on this machine.
function(find_game_toolchain console cc nm why)
    if(console STREQUAL "ps3")
        find_program(compiler powerpc64-linux-gnu-gcc NO_CACHE)
        find_program(lister powerpc64-linux-gnu-nm NO_CACHE)
        set(missing "no powerpc64-linux-gnu-gcc and nm (Debian: g++-powerpc64-linux-gnu)")
    else()
        find_program(compiler x86_64-linux-gnu-gcc NO_CACHE)
        if(NOT compiler)
            # The machine's own compiler, when it makes x86-64 Linux programs.
            find_program(compiler gcc NO_CACHE)
            if(compiler)
                execute_process(COMMAND ${compiler} -dumpmachine OUTPUT_VARIABLE machine)
                if(NOT machine MATCHES "^x86_64-.*linux")
                    unset(compiler)
                endif()
            endif()
        endif()
        find_program(lister NAMES x86_64-linux-gnu-nm nm NO_CACHE)
        set(missing "no C compiler and nm for x86-64 Linux (x86_64-linux-gnu-gcc)")
    endif()
    if(compiler AND lister)
        set(${cc} ${compiler} PARENT_SCOPE)
        set(${nm} ${lister} PARENT_SCOPE)
        set(${why} "" PARENT_SCOPE)
    else()
        set(${why} "${missing}" PARENT_SCOPE)
    endif()
endfunction()

# Compiles and links the game with cc into output, without position independence, so that
# the executable has the fixed addresses of a console's.
function(build_game cc output)
    run(out 0 ${cc} -O1 -no-pie -o ${output} ${gameSource})
endfunction()

# Gives the executable file the header fields of console, as the console's own tools would.
function(stamp_game console file)
    run(out 0 ${EMULATOR} ${STAMP} ${console} ${file})
endfunction()

# Sets output to the size-byte field at offset of an ELF file, in the file's byte order, as
# a decimal.
function(elf_field output file offset size)
    file(READ ${file} order OFFSET 5 LIMIT 1 HEX)
    file(READ ${file} hex OFFSET ${offset} LIMIT ${size} HEX)
    if(order STREQUAL "01")
        string(REGEX MATCHALL ".." bytes "${hex}")
        list(REVERSE bytes)
        string(JOIN "" hex ${bytes})
    endif()
    math(EXPR value "0x${hex}")
    set(${output} ${value} PARENT_SCOPE)
endfunction()

# Reads nm -S --synthetic of file: every defined symbol that has a size, with its address;
# on 64-bit PowerPC also the synthetic ".NAME" symbol that nm adds for each function
# descriptor NAME, at the function's code. Sets <prefix>_names, <prefix>_addresses and
# <prefix>_sizes (16 hexadecimal digits each, as nm prints them) to lists in nm's order, and
# <prefix>_code to each name's code address: its ".NAME" address when there is one, else
# its own.
function(read_nm_symbols prefix nm file)
    run(out 0 ${nm} -S --defined-only --synthetic ${file})
    string(REGEX MATCHALL "[^\n]+" lines "${out}")
    set(names)
    set(addresses)
    set(sizes)
    set(syntheticNames)
    set(syntheticAddresses)
    foreach(line IN LISTS lines)
        if(line MATCHES "^([0-9a-f]+) ([0-9a-f]+) [A-Za-z] (.+)$")
            list(APPEND names "${CMAKE_MATCH_3}")
            list(APPEND addresses ${CMAKE_MATCH_1})
            list(APPEND sizes ${CMAKE_MATCH_2})
        elseif(line MATCHES "^([0-9a-f]+) [A-Za-z] ([.].+)$")
            list(APPEND syntheticNames "${CMAKE_MATCH_2}")
            list(APPEND syntheticAddresses ${CMAKE_MATCH_1})
        endif()
    endforeach()
    set(code)
    foreach(name address IN ZIP_LISTS names addresses)
        list(FIND syntheticNames ".${name}" at)
        if(at GREATER -1)
            list(GET syntheticAddresses ${at} address)
        endif()
        list(APPEND code ${address})
    endforeach()
    foreach(list names addresses sizes code)
        set(${prefix}_${list} "${${list}}" PARENT_SCOPE)
    endforeach()
endfunction()

# Writes the .sym file of the symbols read_nm_symbols read under prefix: one
# "address T size name" line each, the address from the list named by addressList
# (addresses for what nm calls the symbols' addresses, code for the code addresses).
function(write_sym_file prefix addressList path)
    set(text "")
    foreach(name address size IN ZIP_LISTS ${prefix}_names ${prefix}_${addressList}
            ${prefix}_sizes)
        string(APPEND text "${address} T ${size} ${name}\n")
    endforeach()
    file(WRITE ${path} "${text}")
endfunction()

# Sets address and size to what read_nm_symbols read under prefix for name, as the tool
# prints them (0x and at least 8 lower-case digits); address from the list addressList.
function(nm_symbol prefix name addressList address size)
    list(FIND ${prefix}_names "${name}" at)
    if(at EQUAL -1)
        fail("nm lists no symbol ${name} with a size")
    endif()
    list(GET ${prefix}_${addressList} ${at} found)
    list(GET ${prefix}_sizes ${at} bytes)
    foreach(field found bytes)
        string(REGEX MATCH "^0*(.+)$" _ "${${field}}")
        set(digits "${CMAKE_MATCH_1}")
        string(LENGTH "${digits}" count)
        if(count LESS 8)
            math(EXPR pad "8 - ${count}")
            string(REPEAT "0" ${pad} zeros)
            set(digits "${zeros}${digits}")
        endif()
        set(${field} "0x${digits}")
    endforeach()
    set(${address} ${found} PARENT_SCOPE)
    set(${size} ${bytes} PARENT_SCOPE)
endfunction()
