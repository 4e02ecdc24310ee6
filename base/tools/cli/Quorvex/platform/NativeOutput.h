// The operating system's part of OutputTarget: a few primitives per system
// (OutputTargetPosix.cpp, OutputTargetWin32.cpp), over which OutputTarget.cpp writes the
// open, the commit and the discard once. Only platform/ includes this header; the rest of
// the tool uses OutputTarget.h.
#pragma once

#include <cstdio>
#include <string>

#include "platform/OutputTarget.h"

namespace quorvex::native {

// Whether path can name a file at all: an empty path names nothing, and one whose last
// part (after the last of the separators) is empty, "." or ".." names a folder.
bool NamesFile(const std::string& path, const char* separators);

// Whether every write to stream succeeded and its buffer could be written out. The flush
// is made even after a failed write.
bool FlushStream(std::FILE* stream);

// Resolves path and opens target's stream on what it leads to: the target itself when it
// is written directly, or else a temporary file made beside it (finalName set; a named
// one watched for removal on signals). Fails when the target is refused; what it made or
// holds by then is in target, for the discard.
bool OpenTarget(const char* path, OutputTarget& target);

// Writes the temporary file's bytes, still open in the stream, through to the disk, and
// gives the file its name if it has none yet.
bool SyncTemporary(OutputTarget& target);

// Puts the closed temporary file in the target's place. Called while removal is held.
bool ReplaceTarget(const OutputTarget& target);

// Removes the temporary file, when it has a name. Called while removal is held.
void RemoveTemporary(const OutputTarget& target);

// Lets go of what target holds beside its stream and temporary file.
void ReleaseTarget(OutputTarget& target);

}  // namespace quorvex::native
