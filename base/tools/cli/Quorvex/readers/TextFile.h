// An input file's text in one owned block: its bytes exactly as stored up to the first
// NUL byte, which ends a text for every reader, then one NUL. Readers walk the block in
// place as one NUL-terminated text and may write NUL bytes into it to cut fields out.
#pragma once

#include <cstddef>
#include <memory>

namespace quorvex {

// Releases a text's block, which came from the heap or, when large, from the system.
struct TextBlockRelease {
    std::size_t capacity = 0;  // the block's size in bytes
    void operator()(char* block) const;
};
using TextBlock = std::unique_ptr<char[], TextBlockRelease>;

// A block of size bytes (zero-filled only when large); null when there is no memory for it.
TextBlock AllocateTextBlock(std::size_t size);

struct TextFile {
    TextBlock bytes;       // size text bytes followed by one NUL; null when empty
    std::size_t size = 0;  // the text's length: the file's, or up to its first NUL
    // How many of the text's bytes are line feeds, counted while they were loaded: the
    // symbol readers size their tables from it before they parse.
    std::size_t lineFeeds = 0;
    // Whether the text ended at a NUL byte of the file rather than at its end; bytes[size]
    // is then that NUL, for a reader to which a NUL is a fault rather than an end.
    bool endsAtNul = false;

    char* Text() const { return bytes.get(); }
    bool IsLoaded() const { return bytes != nullptr; }
};

// Loads the text of the file at path (opened for reading as an InputFile, the path
// unchanged) into file, replacing what it held. Reading stops at the first NUL byte, so
// that an endless input (/dev/zero) or a huge file of zeros ends at once; what follows a
// NUL cannot change any reader's result. Seekable files are read into one block of their
// size (after a first small one); pipes and other streams to their end or first NUL.
// Fails, printing nothing and leaving file untouched, when the file cannot be opened, is
// a directory, cannot be read, or no memory block can be had. Callers report every
// failure as OpenFailure (readers/Failure.h).
bool LoadTextFile(const char* path, TextFile& file);

// The text LoadTextFile gives for a file that holds exactly these bytes (up to the first
// NUL among them), for parsing bytes that are already in memory.
TextFile TextFileFromBytes(const char* bytes, std::size_t size);

// Drops the contents of file.
void ReleaseTextFile(TextFile& file);

}  // namespace quorvex
