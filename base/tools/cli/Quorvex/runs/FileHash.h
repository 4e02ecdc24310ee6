// The file-hash mode (-crc): the code hash of a whole file, for checks on files other
// than the executable.
#pragma once

#include "runs/RunOutcome.h"

namespace quorvex {

// -crc: prints the hash of the whole file, or ends with FileUnreadable when it cannot be
// read. The file is hashed as it is read, in constant memory.
RunOutcome PrintFileHash(const char* path);

}  // namespace quorvex
