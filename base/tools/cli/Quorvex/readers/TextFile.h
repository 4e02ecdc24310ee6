// A whole input file in one owned block: its bytes exactly as stored, then one NUL.
// Readers walk the block in place as one NUL-terminated text and may write NUL bytes
// into it to cut fields out.
#pragma once

#include <cstddef>
#include <memory>

namespace quorvex {

struct TextFile {
    std::unique_ptr<char[]> bytes;  // size file bytes followed by one NUL; null when empty
    std::size_t size = 0;           // the file's length in bytes
    // How many of the bytes are line feeds, counted while they were loaded: the symbol
    // readers size their tables from it before they parse.
    std::size_t lineFeeds = 0;

    char* Text() const { return bytes.get(); }
    bool IsLoaded() const { return bytes != nullptr; }
};

// Loads the file at path (opened for reading as an InputFile, the path unchanged) into
// file, replacing what it held. Seekable files are read with one allocation and one read
// of their size; pipes and other streams are read to their end. Fails, printing nothing and leaving
// file untouched, when the file cannot be opened, is a directory, cannot be read whole, or no
// memory block can be had. Callers report every failure as "Failed to open file '%s'\n".
bool LoadTextFile(const char* path, TextFile& file);

// The text LoadTextFile gives for a file that holds exactly these bytes, for parsing
// bytes that are already in memory.
TextFile TextFileFromBytes(const char* bytes, std::size_t size);

// Drops the contents of file.
void ReleaseTextFile(TextFile& file);

// Prints "Failed to open file '%s'\n", the message every reader shares for a file that
// cannot be loaded.
void PrintOpenFailure(const char* path);

}  // namespace quorvex
