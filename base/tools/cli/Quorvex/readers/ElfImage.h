// The game executable: a 64-bit ELF file of the expected console in either byte order.
// Only the file header and the program header table are read, through the format's
// layouts in the file's byte order; of the table the image keeps what extraction uses.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/InputFile.h"
#include "readers/ElfFormat.h"
#include "readers/Failure.h"

namespace quorvex {

// What code extraction reads of one program header, in host byte order: where its bytes
// lie in the file (offset) and in memory (vaddr), and how many the file holds (filesz).
struct ProgramHeader {
    std::uint64_t offset = 0;
    std::uint64_t vaddr = 0;
    std::uint64_t filesz = 0;

    bool operator==(const ProgramHeader&) const = default;
};

struct ElfImage {
    std::vector<ProgramHeader> programHeaders;  // in file order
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

}  // namespace quorvex
