// The numbers of the 64-bit ELF format that the tool reads, and those that mark each
// console's executables, named once: the reader, the test fixtures and the fuzz targets
// all use these names.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "readers/ByteOrder.h"

namespace quorvex {

// Which console an executable must be for.
enum class ElfKind : int { None = 0, Ps3 = 1, Ps4 = 2 };

namespace elf {

inline constexpr std::size_t fileHeaderSize = 64;     // Elf64_Ehdr
inline constexpr std::size_t programHeaderSize = 56;  // Elf64_Phdr
inline constexpr std::size_t sectionHeaderSize = 64;  // Elf64_Shdr
inline constexpr std::size_t symbolSize = 24;         // Elf64_Sym
inline constexpr std::size_t identSize = 16;          // e_ident

// e_ident: the magic bytes, then one byte each for the class, the byte order, the ident
// version and the OS ABI.
inline constexpr std::uint8_t magic[4] = {0x7F, 'E', 'L', 'F'};
inline constexpr std::size_t identClass = 4;
inline constexpr std::size_t identData = 5;
inline constexpr std::size_t identVersion = 6;
inline constexpr std::size_t identOsAbi = 7;
inline constexpr std::uint8_t classElf64 = 2;
inline constexpr std::uint8_t dataLittleEndian = 1;
inline constexpr std::uint8_t dataBigEndian = 2;
inline constexpr std::uint8_t currentVersion = 1;  // the ident version and e_version

// Elf64_Ehdr as the file stores it, in byte order E: every field where the format places
// it, the ones the tool never reads included, as they give the others their places. The
// reader views the file's bytes through it and the test fixtures write through it; a
// field's place is its offsetof.
template <std::endian E>
struct FileHeaderLayout {
    std::uint8_t ident[identSize];
    U16<E> type;
    U16<E> machine;
    U32<E> version;
    U64<E> entry;
    U64<E> phoff;
    U64<E> shoff;
    U32<E> flags;
    U16<E> ehsize;
    U16<E> phentsize;
    U16<E> phnum;
    U16<E> shentsize;
    U16<E> shnum;
    U16<E> shstrndx;
};

// Elf64_Phdr as the file stores it, in byte order E.
template <std::endian E>
struct ProgramHeaderLayout {
    U32<E> type;
    U32<E> flags;
    U64<E> offset;
    U64<E> vaddr;
    U64<E> paddr;
    U64<E> filesz;
    U64<E> memsz;
    U64<E> align;
};

// Elf64_Shdr as the file stores it, in byte order E.
template <std::endian E>
struct SectionHeaderLayout {
    U32<E> name;  // offset of the section's name in the section name table
    U32<E> type;
    U64<E> flags;
    U64<E> addr;
    U64<E> offset;
    U64<E> size;
    U32<E> link;
    U32<E> info;
    U64<E> addralign;
    U64<E> entsize;
};

// Elf64_Sym as the file stores it, in byte order E.
template <std::endian E>
struct SymbolLayout {
    U32<E> name;        // offset of the symbol's name in its string table
    std::uint8_t info;  // the binding in the high four bits, the type in the low four
    std::uint8_t other;
    U16<E> shndx;
    U64<E> value;
    U64<E> size;
};

static_assert(sizeof(FileHeaderLayout<std::endian::big>) == fileHeaderSize);
static_assert(sizeof(ProgramHeaderLayout<std::endian::little>) == programHeaderSize);
static_assert(alignof(ProgramHeaderLayout<std::endian::big>) == 1);
static_assert(sizeof(SectionHeaderLayout<std::endian::big>) == sectionHeaderSize);
static_assert(sizeof(SymbolLayout<std::endian::little>) == symbolSize);
static_assert(alignof(SymbolLayout<std::endian::big>) == 1);

// Program header types and flags.
inline constexpr std::uint32_t segmentLoadable = 1;             // PT_LOAD
inline constexpr std::uint32_t segmentThreadLocal = 7;          // PT_TLS
inline constexpr std::uint32_t segmentOsSpecific = 0x60000000;  // PT_LOOS, the first one
inline constexpr std::uint32_t segmentExecutable = 1;           // PF_X
inline constexpr std::uint32_t segmentWritable = 2;             // PF_W
inline constexpr std::uint32_t segmentReadable = 4;             // PF_R

// Section types, and the section indexes that stand for no section or for an index
// stored elsewhere. With more sections than a 16-bit field holds, e_shnum is 0 and the
// count is section 0's sh_size; e_shstrndx is SHN_XINDEX and the index is section 0's
// sh_link.
inline constexpr std::uint32_t sectionProgramBits = 1;          // SHT_PROGBITS
inline constexpr std::uint32_t sectionSymbolTable = 2;          // SHT_SYMTAB
inline constexpr std::uint32_t sectionStringTable = 3;          // SHT_STRTAB
inline constexpr std::uint32_t sectionNoBits = 8;               // SHT_NOBITS: no file bytes
inline constexpr std::uint32_t sectionDynamicSymbols = 11;      // SHT_DYNSYM
inline constexpr std::uint16_t sectionUndefined = 0;            // SHN_UNDEF
inline constexpr std::uint16_t sectionAbsolute = 0xFFF1;        // SHN_ABS
inline constexpr std::uint16_t sectionIndexElsewhere = 0xFFFF;  // SHN_XINDEX

// Symbol types, the low four bits of st_info; the binding is in the high four.
inline constexpr std::uint8_t symbolTypeMask = 0x0F;
inline constexpr std::uint8_t symbolBindingShift = 4;
inline constexpr std::uint8_t symbolLocal = 0;        // STB_LOCAL
inline constexpr std::uint8_t symbolGlobal = 1;       // STB_GLOBAL
inline constexpr std::uint8_t symbolNoType = 0;       // STT_NOTYPE
inline constexpr std::uint8_t symbolObject = 1;       // STT_OBJECT
inline constexpr std::uint8_t symbolFunction = 2;     // STT_FUNC
inline constexpr std::uint8_t symbolSection = 3;      // STT_SECTION
inline constexpr std::uint8_t symbolFile = 4;         // STT_FILE
inline constexpr std::uint8_t symbolCommon = 5;       // STT_COMMON
inline constexpr std::uint8_t symbolThreadLocal = 6;  // STT_TLS
inline constexpr std::uint8_t symbolOsSpecific = 10;  // STT_LOOS, the first one

// The section of 64-bit PowerPC executables that holds the function descriptors: a
// function's symbol there names its descriptor, whose first word is the code's address.
inline constexpr char descriptorSectionName[] = ".opd";

// Machine numbers.
inline constexpr std::uint16_t machinePowerPc64 = 21;
inline constexpr std::uint16_t machineX86_64 = 62;

// What each console's executables carry: the OS ABI byte, the executable type (e_type)
// and the machine.
struct ConsoleProfile {
    std::uint8_t osAbi;
    std::uint16_t type;
    std::uint16_t machine;
};

inline constexpr ConsoleProfile ps3Profile = {0x66, 2, machinePowerPc64};
inline constexpr ConsoleProfile ps4Profile = {9, 0xFE10, machineX86_64};

// The profile of kind; Ps3 for every kind but Ps4.
constexpr const ConsoleProfile& ProfileOf(ElfKind kind) {
    return kind == ElfKind::Ps4 ? ps4Profile : ps3Profile;
}

}  // namespace elf
}  // namespace quorvex
