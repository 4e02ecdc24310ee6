#include "readers/MapFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "readers/HexField.h"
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

InputFailure FailMapParse(const char* path, TextFile& text, SymbolTable& table) {
    ReleaseTextFile(text);
    table.Clear();
    return FailInput("Failed to parse map file '%s'\n", path);
}

}  // namespace

ReadResult ParseMapText(const char* path, TextFile& text, SymbolTable& table) {
    char* cursor = text.Text();
    if (cursor == nullptr || std::strncmp(cursor, MapHeader, headerLength) != 0) {
        ReleaseTextFile(text);
        table.Clear();
        return FailInput("Failed to parse map file '%s' - First line was not what was expected.\n",
                         path);
    }

    // Pass over the header and whatever stands before the first line that starts with a
    // hexadecimal field (rule lines, titles, blank lines).
    for (;;) {
        if (*cursor == '\0') {
            return std::nullopt;
        }
        if (StartsWithHexField(cursor)) {
            break;
        }
        cursor = SkipLineEnds(FindLineEnd(cursor));
    }

    const char* limit = text.Text() + text.size + 1;
    table.ReserveForLines(text.lineFeeds);

    // From here on every line is "address size ..." and only lines with a name at column 48
    // carry a symbol.
    QueuedSymbolAdds adds(table);
    for (;;) {
        char* lineStart = cursor;
        bool failed = false;
        std::uint64_t address = ParseHexFieldWithin(cursor, limit, failed);
        if (failed) {
            adds.Discard();
            return FailMapParse(path, text, table);
        }
        while (*cursor != '\0' && IsBlankOrControl(*cursor)) {
            ++cursor;
        }
        std::uint64_t size = ParseHexFieldWithin(cursor, limit, failed);
        if (failed) {
            adds.Discard();
            return FailMapParse(path, text, table);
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
                if (ending != '\0') {
                    *nameEnd = '\0';
                }
                adds.Add(nameStart, static_cast<std::size_t>(nameEnd - nameStart), address, size);
                if (ending == '\0') {
                    adds.Finish();
                    return std::nullopt;
                }
                // The byte that ended the name now holds NUL; when it was a CR or LF it
                // still is this line's end.
                next = IsLineEnd(ending) ? nameEnd + 1 : FindLineEnd(nameEnd + 1);
            } else {
                next = FindLineEnd(cursor < nameStart ? nameStart : cursor);
            }
        }
        cursor = SkipLineEnds(next);
        if (*cursor == '\0') {
            // Also reached after a short last line: the symbols read so far are the map's.
            adds.Finish();
            return std::nullopt;
        }
    }
}

ReadResult ReadMapFile(const char* path, TextFile& text, SymbolTable& table) {
    ReleaseTextFile(text);
    table.Clear();
    if (!LoadTextFile(path, text)) {
        return OpenFailure(path);
    }
    return ParseMapText(path, text, table);
}

}  // namespace quorvex
