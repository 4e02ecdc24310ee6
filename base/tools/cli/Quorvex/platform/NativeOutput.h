// The parts of OutputTarget that do not depend on the operating system, shared by its
// two implementations (OutputTargetPosix.cpp, OutputTargetWin32.cpp). Only platform/
// includes this header; the rest of the tool uses OutputTarget.h.
#pragma once

#include <cstdio>
#include <string>

#include "platform/OutputTarget.h"

namespace quorvex::native {

// Whether path can name a file at all: an empty path names nothing, and one whose last
// part (after the last of the separators) is empty, "." or ".." names a folder.
bool NamesFile(const std::string& path, const char* separators);

// Gives target's freshly opened stream its large buffer, which target keeps.
void BufferStream(OutputTarget& target);

// Whether every write to stream succeeded and its buffer could be written out. The flush
// is made even after a failed write.
bool FlushStream(std::FILE* stream);

}  // namespace quorvex::native
