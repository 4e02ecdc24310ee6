// The numbers of the 64-bit ELF format that the tool reads, and those that mark each
// console's executables, named once: the reader, the test fixtures and the fuzz targets
// all use these names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvex {

// Which console an executable must be for.
enum class ElfKind : int { None = 0, Ps3 = 1, Ps4 = 2 };

namespace elf {

inline constexpr std::size_t fileHeaderSize = 64;     // Elf64_Ehdr
inline constexpr std::size_t programHeaderSize = 56;  // Elf64_Phdr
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

// A field of a header: where it starts in the header and how many bytes it spans.
struct FieldPlace {
    std::size_t at;
    std::size_t width;
};

// The file header's fields after e_ident.
inline constexpr FieldPlace eType{16, 2};
inline constexpr FieldPlace eMachine{18, 2};
inline constexpr FieldPlace eVersion{20, 4};
inline constexpr FieldPlace eEntry{24, 8};
inline constexpr FieldPlace ePhoff{32, 8};
inline constexpr FieldPlace eShoff{40, 8};
inline constexpr FieldPlace eFlags{48, 4};
inline constexpr FieldPlace eEhsize{52, 2};
inline constexpr FieldPlace ePhentsize{54, 2};
inline constexpr FieldPlace ePhnum{56, 2};
inline constexpr FieldPlace eShentsize{58, 2};
inline constexpr FieldPlace eShnum{60, 2};
inline constexpr FieldPlace eShstrndx{62, 2};

// A program header's fields.
inline constexpr FieldPlace pType{0, 4};
inline constexpr FieldPlace pFlags{4, 4};
inline constexpr FieldPlace pOffset{8, 8};
inline constexpr FieldPlace pVaddr{16, 8};
inline constexpr FieldPlace pPaddr{24, 8};
inline constexpr FieldPlace pFilesz{32, 8};
inline constexpr FieldPlace pMemsz{40, 8};
inline constexpr FieldPlace pAlign{48, 8};

// Program header types and flags.
inline constexpr std::uint32_t segmentLoadable = 1;             // PT_LOAD
inline constexpr std::uint32_t segmentThreadLocal = 7;          // PT_TLS
inline constexpr std::uint32_t segmentOsSpecific = 0x60000000;  // PT_LOOS, the first one
inline constexpr std::uint32_t segmentExecutable = 1;           // PF_X
inline constexpr std::uint32_t segmentWritable = 2;             // PF_W
inline constexpr std::uint32_t segmentReadable = 4;             // PF_R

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
