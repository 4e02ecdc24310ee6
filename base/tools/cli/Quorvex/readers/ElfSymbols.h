// The executable's own symbol table, a third source of symbols beside the .sym file and the
// map file, and what looking up one of its names needs besides the table entry.
//
// A 64-bit ELF file lists its sections in the section header table: e_shentsize-byte
// Elf64_Shdr entries at e_shoff, e_shnum of them. A file with 0xFF00 sections or more keeps
// the count in section 0's sh_size (e_shnum 0) and the index of the section name table in
// section 0's sh_link (e_shstrndx SHN_XINDEX). Every SHT_SYMTAB section is an array of
// 24-byte Elf64_Sym records; each record names its symbol by an offset into the string
// table that the section's sh_link names, a block of NUL-ended names. A stripped
// executable has no such section; its dynamic symbols (SHT_DYNSYM) list only what it
// exports and are not read.
//
// Two things make a name in that table differ from a line of a .sym file:
// - Local symbols of different files may share a name. A name defined at two different
//   addresses cannot be looked up; one defined twice at the same address can.
// - On 64-bit PowerPC (the first ABI), a function's symbol gives the address of its
//   descriptor in the section .opd, not of its code: the descriptor's first word is the
//   code's address, a 64-bit word, or a 32-bit one in the descriptors of 32-bit code.
//   Which of the two it is shows only in where the word points, so the word is read when
//   the name is looked up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/InputFile.h"
#include "readers/ElfImage.h"
#include "readers/Failure.h"
#include "readers/SymbolTable.h"
#include "readers/TextFile.h"

namespace quorvex {

// The section header table with the extended numbering applied.
struct SectionTable {
    std::uint64_t offset = 0;      // e_shoff; 0 when the file has no table
    std::uint64_t count = 0;       // the number of sections
    std::uint64_t namesIndex = 0;  // the section name table's index, 0 for none
};

// A section named .opd: where its bytes lie in memory and in the file.
struct DescriptorSection {
    std::uint64_t addr = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    bool inFile = false;  // false for a section that takes no room in the file (SHT_NOBITS)
};

// What a name's last definitions said that its table entry does not hold.
struct SymbolMarks {
    bool ambiguous = false;    // defined at two or more different addresses
    bool notFunction = false;  // the last definition, inside .opd, is not a function's
};

// What the executable's symbols leave beside the table: the names the table's entries
// point into, and what their lookups need.
struct ElfSymbols {
    // The symbol string tables, each once, in one block: every name the reader added points
    // into it, which tells the executable's entries from those of other sources.
    TextBlock names;
    std::size_t namesSize = 0;
    std::uint64_t symbolCount = 0;  // symbols taken, a name defined twice counted twice
    std::unordered_map<std::string_view, SymbolMarks> marks;  // only the names marked
    std::vector<DescriptorSection> descriptorSections;        // only on 64-bit PowerPC
    bool bigEndian = false;                                   // the file's byte order
};

// Finds the section header table of the executable that ReadElfImage read from input into
// image, reading section 0 where the extended numbering sends there. A file with e_shoff
// 0 has none: an empty table. Fails, as a symbol table that cannot be read, when
// e_shentsize is not 64, the table does not lie wholly inside the file, or the input
// cannot be read at positions.
ReadResult FindSectionTable(const char* path, const ElfImage& image, const InputFile& input,
                            SectionTable& sections);

// Adds every symbol of every SHT_SYMTAB section of the executable, in section order, to
// table: each function, object or untyped symbol that is defined (st_shndx not SHN_UNDEF)
// and has a name, as {st_value, st_size, name}. A name the table already holds takes the
// executable's values, and of a name the executable defines more than once the last
// definition gives them. Fills symbols, whose names the table then points into: it must
// outlive the table's entries. Every section and string table is found to lie inside the
// file before memory is set aside for it.
// Fails as a stripped executable when there is no SHT_SYMTAB section (or no section
// table), and as a symbol table that cannot be read when FindSectionTable fails, a symbol
// table or string table lies outside the file, sh_entsize is neither 24 nor 0, sh_size is
// not a multiple of 24, sh_link names no section, or a name (of a symbol taken, or on
// 64-bit PowerPC of any section) does not end inside its string table; table and symbols
// are then left empty.
ReadResult ReadElfSymbols(const char* path, const ElfImage& image, const InputFile& input,
                          SymbolTable& table, ElfSymbols& symbols);

// ReadElfSymbols that adds only the symbols whose names wanted holds, when it is not null;
// every other symbol is checked as before and counted in symbolCount all the same. The
// names of the entries it adds point into symbols, as ReadElfSymbols's do.
ReadResult ReadElfSymbolsFor(const char* path, const ElfImage& image, const InputFile& input,
                             const WantedNames* wanted, SymbolTable& table, ElfSymbols& symbols);

// Whether the entry symbol, found in a table that ReadElfSymbols filled, holds a name the
// executable defines at more than one address. False for an entry of another source.
bool IsAmbiguousSymbol(const ElfSymbols& symbols, const SymbolInfo& symbol);

// The failure of a lookup of an ambiguous name.
InputFailure AmbiguousSymbolFailure(const char* name);

// The address where the code of the entry symbol starts: its own address, unless it is
// one of the executable's function symbols inside .opd. The descriptor's first word is
// then read from input, the 64-bit word, else the 32-bit one, in the file's byte order,
// and taken when it lies in the file bytes of an executable loadable segment of image
// (PT_LOAD with PF_X). Fails, naming the symbol, when neither does, or the descriptor's
// bytes cannot be read.
ReadResult FindCodeAddress(const ElfSymbols& symbols, const ElfImage& image, const InputFile& input,
                           const SymbolInfo& symbol, std::uint64_t& address);

}  // namespace quorvex
