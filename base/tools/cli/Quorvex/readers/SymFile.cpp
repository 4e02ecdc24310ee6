#include "readers/SymFile.h"

#include <algorithm>
#include <utility>

#include "readers/HexField.h"
#include "readers/SymbolLines.h"
#include "readers/TextPieces.h"

namespace quorvex {
namespace {

char* SkipSpaces(char* cursor) {
    while (*cursor == ' ') {
        ++cursor;
    }
    return cursor;
}

InputFailure SymParseFailure(const char* path) {
    return FailInput("Failed to parse symbol file '%s' - is it a valid PS3 .sym file?\n", path);
}

InputFailure FailSymParse(const char* path, TextFile& text, SymbolTable& table) {
    ReleaseTextFile(text);
    table.Clear();
    return SymParseFailure(path);
}

// Every line is "address X size name": X is one byte passed over without looking at it
// (the symbol's type letter in the usual layout), the blanks around it are spaces only.
// The name runs to the first control byte or byte 0x80 to 0xFF, which is passed over with
// the line ends after it. limit is one past the text's NUL.
void ScanSymLine(char* cursor, const char* limit, SymbolLine& line) {
    char* field = cursor;
    line.address = ParseHexFieldWithin(cursor, limit, line.failed);
    if (line.failed) {
        line.reach = HexFieldReach(field, limit);
        return;
    }
    cursor = SkipSpaces(cursor);
    if (*cursor != '\0') {
        ++cursor;
    }
    cursor = SkipSpaces(cursor);
    field = cursor;
    line.size = ParseHexFieldWithin(cursor, limit, line.failed);
    if (line.failed) {
        line.reach = HexFieldReach(field, limit);
        return;
    }
    char* name = SkipSpaces(cursor);
    cursor = name + (FindSymbolNameEnd(name, limit) - name);
    line.name = name;
    line.length = static_cast<std::size_t>(cursor - name);
    if (*cursor != '\0') {
        ++cursor;
    }
    while (*cursor == '\r' || *cursor == '\n') {
        ++cursor;
    }
    line.next = cursor;
    line.reach = cursor;
}

}  // namespace

ReadResult ParseSymText(const char* path, TextFile& text, SymbolTable& table) {
    char* cursor = text.Text();
    if (cursor == nullptr || *cursor == '\0') {
        return std::nullopt;
    }
    const char* limit = text.Text() + text.size + 1;
    table.ReserveForLines(text.lineFeeds);

    return AddSymbolLines<ScanSymLine>(cursor, limit, table,
                                       [&] { return FailSymParse(path, text, table); });
}

ReadResult ReadSymFile(const char* path, TextFile& text, SymbolTable& table) {
    if (!LoadTextFile(path, text)) {
        return OpenFailure(path);
    }
    return ParseSymText(path, text, table);
}

ReadResult ReadSymFileFor(const char* path, const WantedNames& wanted, SymbolTable& table,
                          bool& held, std::size_t pieceSize) {
    InputFile input;
    if (!OpenInputFile(path, input)) {
        held = false;
        return OpenFailure(path);
    }
    return ParseSymInput(path, std::move(input), wanted, table, held, pieceSize);
}

ReadResult ParseSymInput(const char* path, InputFile input, const WantedNames& wanted,
                         SymbolTable& table, bool& held, std::size_t pieceSize) {
    held = false;
    TextPieces text(pieceSize);
    if (!text.Open(std::move(input))) {
        return OpenFailure(path);
    }
    char* cursor = text.Begin();
    if (*cursor == '\0') {
        return std::nullopt;  // only an empty text has its NUL first
    }
    return AddWantedSymbolLines<ScanSymLine>(path, text, cursor, wanted, table, held,
                                             SymParseFailure);
}

}  // namespace quorvex
