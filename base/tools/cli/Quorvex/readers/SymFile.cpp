#include "readers/SymFile.h"

#include <algorithm>

#include "readers/HexField.h"

namespace quorvex {
namespace {

char* SkipSpaces(char* cursor) {
    while (*cursor == ' ') {
        ++cursor;
    }
    return cursor;
}

InputFailure FailSymParse(const char* path, TextFile& text, SymbolTable& table) {
    ReleaseTextFile(text);
    table.Clear();
    return FailInput("Failed to parse symbol file '%s' - is it a valid PS3 .sym file?\n", path);
}

}  // namespace

ReadResult ParseSymText(const char* path, TextFile& text, SymbolTable& table) {
    char* cursor = text.Text();
    if (cursor == nullptr || *cursor == '\0') {
        return std::nullopt;
    }
    const char* limit = text.Text() + text.size + 1;
    table.ReserveForLines(text.lineFeeds);

    // Every line is "address X size name": X is one byte passed over without looking at it
    // (the symbol's type letter in the usual layout), the blanks around it are spaces only.
    QueuedSymbolAdds adds(table);
    for (;;) {
        bool failed = false;
        std::uint64_t address = ParseHexFieldWithin(cursor, limit, failed);
        if (failed) {
            adds.Discard();
            return FailSymParse(path, text, table);
        }
        cursor = SkipSpaces(cursor);
        if (*cursor != '\0') {
            ++cursor;
        }
        cursor = SkipSpaces(cursor);
        std::uint64_t size = ParseHexFieldWithin(cursor, limit, failed);
        if (failed) {
            adds.Discard();
            return FailSymParse(path, text, table);
        }
        char* name = SkipSpaces(cursor);
        cursor = name + (FindSymbolNameEnd(name, limit) - name);
        std::size_t length = static_cast<std::size_t>(cursor - name);
        if (*cursor != '\0') {
            *cursor++ = '\0';
        }
        while (*cursor == '\r' || *cursor == '\n') {
            ++cursor;
        }
        // A name seen again keeps its first key; the later line's values win.
        adds.Add(name, length, address, size);
        if (*cursor == '\0') {
            adds.Finish();
            return std::nullopt;
        }
    }
}

ReadResult ReadSymFile(const char* path, TextFile& text, SymbolTable& table) {
    if (!LoadTextFile(path, text)) {
        return OpenFailure(path);
    }
    return ParseSymText(path, text, table);
}

}  // namespace quorvex
