// The operating system's part of OutputFile: what an open output holds, and a few
// primitives per system (OutputFilePosix.cpp, OutputFileWin32.cpp), over which
// OutputFile.cpp writes the open, the commit and the discard once. Only platform/ includes
// this header; the rest of the tool uses OutputFile.h.
#pragma once

#include <cstdio>
#include <string>

#include <cstdint>
#include <memory>

#include "platform/OutputFile.h"

namespace quorvex {

// What an open output holds.
struct OutputTarget {
    std::FILE* stream = nullptr;     // binary; valid between a successful open and the commit
    bool standardOutput = false;     // stream is stdout, which is flushed but never closed
    std::string temporaryName;       // the temporary file's name; empty while it has none
    std::string finalName;           // the name it replaces (POSIX: both in folder); empty
                                     // when the stream writes the target itself
    int folder = -1;                 // POSIX: the target's folder, held open to the end
    int unnamed = -1;                // POSIX: a second descriptor of an unnamed temporary
                                     // file, which names it once the stream is closed
    std::unique_ptr<char[]> buffer;  // the stream's buffer, which outlives it
};

}  // namespace quorvex

namespace quorvex::native {

// How many fresh names a temporary file tries before the folder counts as full.
inline constexpr int nameAttempts = 100;

// A fresh name for a temporary file: temporaryPrefix and six letters and digits from a
// small generator, seeded on its first use by TemporaryNameSeed.
std::string NextTemporaryName();

// The seed of the temporary names: what tells this moment and this process apart.
std::uint64_t TemporaryNameSeed();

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

// Writes the temporary file's bytes, still open in the stream, through to the disk. POSIX:
// a file that has no name yet keeps a second descriptor, to be named by.
bool SyncTemporary(OutputTarget& target);

// Gives the closed temporary file its name if it has none yet and puts it in the
// target's place, the two with no other system call between them. Called while removal
// is held.
bool ReplaceTarget(OutputTarget& target);

// Removes the temporary file, when it has a name. Called while removal is held.
void RemoveTemporary(const OutputTarget& target);

// Lets go of what target holds beside its stream and temporary file.
void ReleaseTarget(OutputTarget& target);

}  // namespace quorvex::native
