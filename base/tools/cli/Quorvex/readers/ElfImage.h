// The game executable: a 64-bit ELF file of the expected console in either byte order.
// Only the file header and the program header table are read, and both are kept in host
// byte order.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/InputFile.h"
#include "readers/ElfFormat.h"

namespace quorvex {

// Elf64_Ehdr with every field after ident in host byte order.
struct ElfHeader {
    std::uint8_t ident[elf::identSize] = {};
    std::uint16_t type = 0;
    std::uint16_t machine = 0;
    std::uint32_t version = 0;
    std::uint64_t entry = 0;
    std::uint64_t phoff = 0;
    std::uint64_t shoff = 0;
    std::uint32_t flags = 0;
    std::uint16_t ehsize = 0;
    std::uint16_t phentsize = 0;
    std::uint16_t phnum = 0;
    std::uint16_t shentsize = 0;
    std::uint16_t shnum = 0;
    std::uint16_t shstrndx = 0;

    bool operator==(const ElfHeader&) const = default;
};

// Elf64_Phdr in host byte order.
struct ProgramHeader {
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    std::uint64_t offset = 0;
    std::uint64_t vaddr = 0;
    std::uint64_t paddr = 0;
    std::uint64_t filesz = 0;
    std::uint64_t memsz = 0;
    std::uint64_t align = 0;

    bool operator==(const ProgramHeader&) const = default;
};

struct ElfImage {
    ElfHeader header;
    std::vector<ProgramHeader> programHeaders;  // in file order
};

// Validates the executable input (just opened, or bytes in memory) as one of kind, Ps3 or
// Ps4, printing one message with path for the first test that fails; on failure leaves
// image alone. The file header is the input's first bytes, read in order when the input
// is not seekable; the program header table is read at its position, so an input that
// cannot be read at positions has only an empty one. Positions are 64-bit; a table that
// does not lie wholly inside the file is reported as a file that is too short.
// ElfKind::None is refused without a message, as no caller passes it. The caller keeps
// the input, which code extraction reads next.
bool ReadElfImage(const char* path, ElfImage& image, ElfKind kind, InputFile& input);

}  // namespace quorvex
