#include "readers/MapFile.h"

#include <cstdio>
#include <cstring>

#include "readers/HexField.h"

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
bool EndsName(char c) {
    return static_cast<signed char>(c) < 32;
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

char* SkipLineEnds(char* cursor) {
    while (IsLineEnd(*cursor)) {
        ++cursor;
    }
    return cursor;
}

// A capacity hint for the table: at most one symbol per line.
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

bool FailMapParse(const char* path, TextFile& text, SymbolTable& table) {
    std::printf("Failed to parse map file '%s'\n", path);
    ReleaseTextFile(text);
    table.Clear();
    return false;
}

}  // namespace

bool ParseMapText(const char* path, TextFile& text, SymbolTable& table) {
    char* cursor = text.Text();
    if (cursor == nullptr || std::strncmp(cursor, MapHeader, headerLength) != 0) {
        std::printf("Failed to parse map file '%s' - First line was not what was expected.\n",
                    path);
        ReleaseTextFile(text);
        table.Clear();
        return false;
    }

    // Pass over the header and whatever stands before the first line that starts with a
    // hexadecimal field (rule lines, titles, blank lines).
    for (;;) {
        if (*cursor == '\0') {
            return true;
        }
        if (StartsWithHexField(cursor)) {
            break;
        }
        cursor = SkipLineEnds(FindLineEnd(cursor));
    }

    table.Reserve(static_cast<std::size_t>(table.Count()) +
                  CountLineFeeds(cursor, text.Text() + text.size) + 1);

    // From here on every line is "address size ..." and only lines with a name at column 48
    // carry a symbol.
    for (;;) {
        char* lineStart = cursor;
        bool failed = false;
        std::uint64_t address = ParseHexField(cursor, failed);
        if (failed) {
            return FailMapParse(path, text, table);
        }
        while (*cursor != '\0' && IsBlankOrControl(*cursor)) {
            ++cursor;
        }
        std::uint64_t size = ParseHexField(cursor, failed);
        if (failed) {
            return FailMapParse(path, text, table);
        }

        // Column test. A line whose end comes before column 48 carries no symbol; the scan
        // that finds this also finds where the line ends.
        char* next = nullptr;  // where the run of line-end bytes after this line starts
        bool lineEnded = false;
        for (std::ptrdiff_t column = cursor - lineStart; column < nameColumn; ++column) {
            char byte = lineStart[column];
            if (byte == '\0' || IsLineEnd(byte)) {
                next = lineStart + column;
                lineEnded = true;
                break;
            }
        }
        if (!lineEnded) {
            char* nameStart = lineStart + nameColumn;
            if (!IsBlankOrControl(nameStart[0]) && IsBlankOrControl(nameStart[-1])) {
                char* nameEnd = nameStart;
                while (!EndsName(*nameEnd)) {
                    ++nameEnd;
                }
                char ending = *nameEnd;
                if (ending != '\0') {
                    *nameEnd = '\0';
                }
                SymbolInfo& info =
                    table.FindOrAdd(nameStart, static_cast<std::size_t>(nameEnd - nameStart));
                info.address = address;
                info.size = size;
                info.name = nameStart;
                if (ending == '\0') {
                    return true;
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
            return true;
        }
    }
}

bool ReadMapFile(const char* path, TextFile& text, SymbolTable& table) {
    ReleaseTextFile(text);
    table.Clear();
    if (!LoadTextFile(path, text)) {
        PrintOpenFailure(path);
        return false;
    }
    return ParseMapText(path, text, table);
}

}  // namespace quorvex
