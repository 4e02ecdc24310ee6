// The file-hash mode (-crc): the code hash of a whole file, for checks on files other
// than the executable.
#pragma once

#include "runs/RunOutcome.h"

namespace quorvex {

// -crc: prints "CRC for \"%s\" is:\n0x%08x\n" with the hash of the whole file, or
// "Failed to open file '%s'\n" and returns FileUnreadable when it cannot be read. The
// file is hashed as it is read, in constant memory.
RunOutcome PrintFileHash(const char* path);

}  // namespace quorvex
