// The walk that the two symbol text formats (.sym lines and map data lines) share: a
// reader's scan finds one line's address, size and name where they stand in the text, and
// the walk adds each named line to the symbol table, the whole text at once or piece after
// piece. The formats differ only in the scan and in the message a malformed line gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "readers/Failure.h"
#include "readers/SymbolTable.h"
#include "readers/TextFile.h"
#include "readers/TextPieces.h"

namespace quorvex {

// One line as a scan found it; the scan writes nothing into the text.
struct SymbolLine {
    std::uint64_t address = 0;
    std::uint64_t size = 0;
    char* name = nullptr;  // its length bytes; null when the line carries no symbol
    std::size_t length = 0;
    char* next = nullptr;  // where the next line starts; the text's NUL after the last
    // The farthest byte the scan may have looked at: a text read in pieces must hold more
    // than this before the line's result stands.
    const char* reach = nullptr;
    bool failed = false;
};

// Adds every line from cursor to the end of a whole text, which ends in a NUL at limit - 1.
// Scan(cursor, limit, line) reads one line, a function known when this is compiled so that
// it is inlined into the walk; failParse(), given nothing, gives the reader's
// failure for a malformed line (and empties what it must). A name is cut out where it
// stands; a name seen again keeps its first key and the later line's values.
template <auto Scan, typename FailParse>
ReadResult AddSymbolLines(char* cursor, const char* limit, SymbolTable& table,
                          FailParse failParse) {
    QueuedSymbolAdds adds(table);
    for (;;) {
        SymbolLine line;
        Scan(cursor, limit, line);
        if (line.failed) {
            adds.Discard();
            return failParse();
        }
        if (line.name != nullptr) {
            line.name[line.length] = '\0';
            adds.Add(line.name, line.length, line.address, line.size);
        }
        cursor = line.next;
        if (*cursor == '\0') {
            // Also reached after a short last line: the symbols read so far are the file's.
            adds.Finish();
            return std::nullopt;
        }
    }
}

// The same for a text read in pieces, keeping only the wanted names: a line whose scan
// looked as far as the window's end may go on in the next piece, and is scanned again
// with it. held is set once a line carried a symbol, wanted or not. A read error after
// the first piece is the open failure; the table is then emptied, as on a malformed line.
template <auto Scan>
ReadResult AddWantedSymbolLines(const char* path, TextPieces& text, char* cursor,
                                const WantedNames& wanted, SymbolTable& table, bool& held,
                                InputFailure (*parseFailure)(const char*)) {
    // Room for every wanted name at once: the table then never grows, and what it leaves
    // unused of a large block is never touched.
    table.Reserve(static_cast<std::size_t>(table.Count() + wanted.Count()));
    WantedSymbolAdds adds(wanted, table);
    for (;;) {
        SymbolLine line;
        Scan(cursor, text.Limit(), line);
        if (!text.Complete() && line.reach >= text.End()) {
            adds.Finish();
            cursor = text.Advance(cursor);
            if (cursor == nullptr) {
                table.Clear();
                return OpenFailure(path);
            }
            continue;
        }
        if (line.failed) {
            table.Clear();
            return parseFailure(path);
        }
        if (line.name != nullptr) {
            held = true;
            line.name[line.length] = '\0';
            adds.Add(line.name, line.length, line.address, line.size);
        }
        cursor = line.next;
        if (*cursor == '\0') {
            adds.Finish();
            return std::nullopt;
        }
    }
}

}  // namespace quorvex
