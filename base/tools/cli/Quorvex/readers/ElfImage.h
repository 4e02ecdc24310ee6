// The game executable: a 64-bit ELF file of the expected console in either byte order.
// Only the file header and the program header table are read, through the format's
// layouts in the file's byte order; of the table the image keeps what extraction and the
// code checks use. Of the header it keeps the byte order, the machine and where the
// section header table lies, which only the symbol reader (ElfSymbols.h) reads.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/InputFile.h"
#include "readers/ElfFormat.h"
#include "readers/Failure.h"

namespace quorvex {

// What code extraction reads of one program header, in host byte order: where its bytes
// lie in the file (offset) and in memory (vaddr), and how many the file holds (filesz);
// then what tells code from data: the kind of segment (p_type), its flags (PF_R, PF_W,
// PF_X) and how many bytes it takes in memory (memsz).
struct ProgramHeader {
    std::uint64_t offset = 0;
    std::uint64_t vaddr = 0;
    std::uint64_t filesz = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    std::uint64_t memsz = 0;

    bool operator==(const ProgramHeader&) const = default;
};

// Where the file header places the section header table, as it stores it: e_shoff,
// e_shentsize, e_shnum and e_shstrndx, before the extended numbering is applied.
struct SectionTablePlace {
    std::uint64_t offset = 0;
    std::uint16_t entrySize = 0;
    std::uint16_t count = 0;
    std::uint16_t namesIndex = 0;

    bool operator==(const SectionTablePlace&) const = default;
};

struct ElfImage {
    std::vector<ProgramHeader> programHeaders;  // in file order
    bool bigEndian = false;                     // the file's byte order
    std::uint16_t machine = 0;                  // e_machine
    SectionTablePlace sectionTable;
};

// Validates the executable input (just opened, or bytes in memory) as one of kind, Ps3 or
// Ps4; gives the failure of the first test that fails, naming path, and then leaves
// image alone. The file header is the input's first bytes, read in order when the input
// is not seekable; the program header table is read at its position, so an input that
// cannot be read at positions has only an empty one. Positions are 64-bit; a table that
// does not lie wholly inside the file is reported as a file that is too short.
// ElfKind::None is refused with an empty message, as no caller passes it. The caller keeps
// the input, which code extraction reads next.
[[nodiscard]] ReadResult ReadElfImage(const char* path, ElfImage& image, ElfKind kind,
                                      InputFile& input);

// The file header of a 64-bit ELF file of either byte order and any console, its fields
// in host byte order, for a report of what an executable holds.
struct ElfHeaderFields {
    bool bigEndian = false;
    std::uint8_t identVersion = 0;
    std::uint8_t osAbi = 0;
    std::uint16_t type = 0;
    std::uint16_t machine = 0;
    std::uint32_t version = 0;
    std::uint16_t headerSize = 0;         // e_ehsize
    std::uint64_t programTableOffset = 0;  // e_phoff
    std::uint16_t programEntrySize = 0;   // e_phentsize
    std::uint16_t programCount = 0;       // e_phnum
    SectionTablePlace sectionTable;
};

// Reads the file header of input (just opened) with the tests without which its fields
// mean nothing: the file is long enough, has the ELF magic, is 64-bit and names a byte
// order; fails, naming path, as ReadElfImage does for the first that fails.
[[nodiscard]] ReadResult ReadElfHeaderFields(const char* path, InputFile& input,
                                             ElfHeaderFields& fields);

// Fills image from fields and the program header table they place, when e_phentsize is
// the layout's size and the table lies inside the file; false, with an empty table, when
// not.
bool LoadElfProgramHeaders(const ElfHeaderFields& fields, const InputFile& input, ElfImage& image);

}  // namespace quorvex
