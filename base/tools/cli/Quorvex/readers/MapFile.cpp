#include "readers/MapFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "readers/HexField.h"
#include "readers/SymbolLines.h"
#include "readers/TextPieces.h"
#include "readers/TextScan.h"

namespace quorvex {
namespace {

constexpr std::size_t headerLength = sizeof MapHeader - 1;
static_assert(headerLength == 54);

// Columns of a symbol line: the name stands at column 48, after a blank at column 47.
// Section and input-file lines end earlier or have a character of their own there.
constexpr std::ptrdiff_t nameColumn = 48;

// Bytes are classed as signed 8-bit values, so 0x80 to 0xFF count as blanks and as
// name ends alike, just as control bytes do.
bool IsBlankOrControl(char c) {
    return static_cast<signed char>(c) <= 32;
}
bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// The first CR, LF or the terminating NUL at or after cursor.
char* FindLineEnd(char* cursor) {
    while (*cursor != '\0' && !IsLineEnd(*cursor)) {
        ++cursor;
    }
    return cursor;
}

// The first CR, LF or NUL in [from, to), or nullptr when there is none. No byte at or
// past limit, one past the text's terminating NUL, is read: where [from, to) lies inside
// the text its bytes are tested eight at a time, since a map's symbol lines hold some
// thirty blanks between the size and the name; otherwise one by one up to the first end.
char* FindLineEndBefore(char* from, char* to, const char* limit) {
    if (to <= limit) {
        from = SkipWordsWithout(from, to, '\n', '\r');
    }
    for (; from < to; ++from) {
        if (*from == '\0' || IsLineEnd(*from)) {
            return from;
        }
    }
    return nullptr;
}

char* SkipLineEnds(char* cursor) {
    while (IsLineEnd(*cursor)) {
        ++cursor;
    }
    return cursor;
}

InputFailure MapParseFailure(const char* path) {
    return FailInput("Failed to parse map file '%s'\n", path);
}

InputFailure MapHeaderFailure(const char* path) {
    return FailInput("Failed to parse map file '%s' - First line was not what was expected.\n",
                     path);
}

InputFailure FailMapParse(const char* path, TextFile& text, SymbolTable& table) {
    ReleaseTextFile(text);
    table.Clear();
    return MapParseFailure(path);
}

// Whether a line that stands before the data lines starts with a hexadecimal field, which
// makes it the first data line; where the line after it starts otherwise. The reach is as
// in SymbolLine.
struct LeadingLine {
    bool startsData = false;
    char* next = nullptr;
    const char* reach = nullptr;
};

// Header, rule lines, titles, blank lines: whatever stands before the first line that starts
// with a hexadecimal field is passed over.
void ScanLeadingLine(char* cursor, const char* limit, LeadingLine& line) {
    line.startsData = StartsWithHexField(cursor);
    line.next = line.startsData ? cursor : SkipLineEnds(FindLineEnd(cursor));
    line.reach = std::max<const char*>(HexFieldReach(cursor, limit), line.next);
}

// Every data line is "address size ..." and only lines with a name at column 48 carry a
// symbol. limit is one past the text's NUL.
void ScanMapLine(char* cursor, const char* limit, SymbolLine& line) {
    char* lineStart = cursor;
    line.address = ParseHexFieldWithin(cursor, limit, line.failed);
    if (line.failed) {
        line.reach = HexFieldReach(lineStart, limit);
        return;
    }
    while (*cursor != '\0' && IsBlankOrControl(*cursor)) {
        ++cursor;
    }
    char* field = cursor;
    line.size = ParseHexFieldWithin(cursor, limit, line.failed);
    if (line.failed) {
        line.reach = HexFieldReach(field, limit);
        return;
    }

    // Column test. A line whose end comes before column 48 carries no symbol; the scan
    // that finds this also finds where the line ends.
    // where the run of line-end bytes after this line starts
    char* next = FindLineEndBefore(cursor, lineStart + nameColumn, limit);
    if (next == nullptr) {
        char* nameStart = lineStart + nameColumn;
        if (!IsBlankOrControl(nameStart[0]) && IsBlankOrControl(nameStart[-1])) {
            char* nameEnd = nameStart + (FindSymbolNameEnd(nameStart, limit) - nameStart);
            char ending = *nameEnd;
            line.name = nameStart;
            line.length = static_cast<std::size_t>(nameEnd - nameStart);
            if (ending == '\0') {
                line.next = nameEnd;
                line.reach = nameEnd;
                return;
            }
            // The byte that ended the name, when it was a CR or LF, is this line's end.
            next = IsLineEnd(ending) ? nameEnd + 1 : FindLineEnd(nameEnd + 1);
        } else {
            next = FindLineEnd(cursor < nameStart ? nameStart : cursor);
        }
    }
    line.next = SkipLineEnds(next);
    line.reach = line.next;
}

}  // namespace

ReadResult ParseMapText(const char* path, TextFile& text, SymbolTable& table) {
    char* cursor = text.Text();
    if (cursor == nullptr || std::strncmp(cursor, MapHeader, headerLength) != 0) {
        ReleaseTextFile(text);
        table.Clear();
        return MapHeaderFailure(path);
    }
    const char* limit = text.Text() + text.size + 1;

    for (;;) {
        if (*cursor == '\0') {
            return std::nullopt;
        }
        LeadingLine leading;
        ScanLeadingLine(cursor, limit, leading);
        if (leading.startsData) {
            break;
        }
        cursor = leading.next;
    }

    table.ReserveForLines(text.lineFeeds);

    return AddSymbolLines<ScanMapLine>(cursor, limit, table,
                                       [&] { return FailMapParse(path, text, table); });
}

ReadResult ReadMapFile(const char* path, TextFile& text, SymbolTable& table) {
    ReleaseTextFile(text);
    table.Clear();
    if (!LoadTextFile(path, text)) {
        return OpenFailure(path);
    }
    return ParseMapText(path, text, table);
}

ReadResult ReadMapFileFor(const char* path, const WantedNames& wanted, SymbolTable& table,
                          bool& held, std::size_t pieceSize) {
    InputFile input;
    if (!OpenInputFile(path, input)) {
        table.Clear();
        held = false;
        return OpenFailure(path);
    }
    return ParseMapInput(path, std::move(input), wanted, table, held, pieceSize);
}

ReadResult ParseMapInput(const char* path, InputFile input, const WantedNames& wanted,
                         SymbolTable& table, bool& held, std::size_t pieceSize) {
    table.Clear();
    held = false;
    TextPieces text(pieceSize);
    if (!text.Open(std::move(input))) {
        return OpenFailure(path);
    }
    // Reads the next piece while what the scan at cursor looked at reaches the window's end;
    // false on a read error.
    char* cursor = text.Begin();
    auto moreNeeded = [&text](const char* reach) {
        return !text.Complete() && reach >= text.End();
    };
    auto advance = [&text, &cursor]() {
        cursor = text.Advance(cursor);
        return cursor != nullptr;
    };

    while (moreNeeded(cursor + std::min<std::ptrdiff_t>(headerLength, text.Limit() - cursor))) {
        if (!advance()) {
            return OpenFailure(path);
        }
    }
    if (std::strncmp(cursor, MapHeader, headerLength) != 0) {
        return MapHeaderFailure(path);
    }
    for (;;) {
        LeadingLine leading;
        ScanLeadingLine(cursor, text.Limit(), leading);
        if (moreNeeded(leading.reach)) {
            if (!advance()) {
                return OpenFailure(path);
            }
            continue;
        }
        if (*cursor == '\0') {
            return std::nullopt;
        }
        if (leading.startsData) {
            break;
        }
        cursor = leading.next;
    }

    return AddWantedSymbolLines<ScanMapLine>(path, text, cursor, wanted, table, held,
                                             MapParseFailure);
}

}  // namespace quorvex
