// The linker map file: a fixed 54-byte header, then data lines that start with an address
// and a size in hexadecimal and carry a symbol when a name stands at column 48.
#pragma once

#include "readers/SymbolTable.h"
#include "readers/TextFile.h"

namespace quorvex {

inline constexpr char MapHeader[] = "Address  Size     Align Out     In      File    Symbol";

// Parses text, which holds the freshly loaded file at path (named only in messages), into
// table, which must be empty. On failure prints the header message or
// "Failed to parse map file '%s'\n", releases text, clears table and fails.
bool ParseMapText(const char* path, TextFile& text, SymbolTable& table);

// Empties text and table, loads the file at path into text and parses it. When it cannot
// be loaded, prints "Failed to open file '%s'\n" and fails with both empty.
bool ReadMapFile(const char* path, TextFile& text, SymbolTable& table);

}  // namespace quorvex
