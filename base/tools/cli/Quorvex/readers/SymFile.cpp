#include "readers/SymFile.h"

#include <cstdio>
#include <cstring>

#include "readers/HexField.h"

namespace quorvex {
namespace {

// Bytes are classed as signed 8-bit values: a name runs up to any control byte or any
// byte 0x80 to 0xFF, both of which are below 32 when read that way.
bool EndsName(char c) {
    return static_cast<signed char>(c) < 32;
}

char* SkipSpaces(char* cursor) {
    while (*cursor == ' ') {
        ++cursor;
    }
    return cursor;
}

// A capacity hint for the table: one symbol per line, so the line feeds bound the count of
// names in an LF or CR LF file. A file of CR-only lines simply grows the table as it goes.
std::size_t CountLineFeeds(const char* at, const char* end) {
    std::size_t count = 0;
    for (;;) {
        const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (found == nullptr) {
            return count;
        }
        ++count;
        at = static_cast<const char*>(found) + 1;
    }
}

bool FailSymParse(const char* path, TextFile& text, SymbolTable& table) {
    std::printf("Failed to parse symbol file '%s' - is it a valid PS3 .sym file?\n", path);
    ReleaseTextFile(text);
    table.Clear();
    return false;
}

}  // namespace

bool ParseSymText(const char* path, TextFile& text, SymbolTable& table) {
    char* cursor = text.Text();
    if (cursor == nullptr || *cursor == '\0') {
        return true;
    }
    table.Reserve(static_cast<std::size_t>(table.Count()) +
                  CountLineFeeds(cursor, text.Text() + text.size) + 1);

    // Every line is "address X size name": X is one byte passed over without looking at it
    // (the symbol's type letter in the usual layout), the blanks around it are spaces only.
    for (;;) {
        bool failed = false;
        std::uint64_t address = ParseHexField(cursor, failed);
        if (failed) {
            return FailSymParse(path, text, table);
        }
        cursor = SkipSpaces(cursor);
        if (*cursor != '\0') {
            ++cursor;
        }
        cursor = SkipSpaces(cursor);
        std::uint64_t size = ParseHexField(cursor, failed);
        if (failed) {
            return FailSymParse(path, text, table);
        }
        char* name = SkipSpaces(cursor);
        cursor = name;
        while (!EndsName(*cursor)) {
            ++cursor;
        }
        std::size_t length = static_cast<std::size_t>(cursor - name);
        if (*cursor != '\0') {
            *cursor++ = '\0';
        }
        while (*cursor == '\r' || *cursor == '\n') {
            ++cursor;
        }
        // A name seen again keeps its first key; the later line's values win.
        SymbolInfo& info = table.FindOrAdd(name, length);
        info.address = address;
        info.size = size;
        info.name = name;
        if (*cursor == '\0') {
            return true;
        }
    }
}

bool ReadSymFile(const char* path, TextFile& text, SymbolTable& table) {
    if (!LoadTextFile(path, text)) {
        PrintOpenFailure(path);
        return false;
    }
    return ParseSymText(path, text, table);
}

}  // namespace quorvex
