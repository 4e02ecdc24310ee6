// The linker map file: a fixed 54-byte header, then data lines that start with an address
// and a size in hexadecimal and carry a symbol when a name stands at column 48.
#pragma once

#include "readers/Failure.h"
#include "readers/SymbolTable.h"
#include "readers/TextFile.h"
#include "readers/TextPieces.h"

namespace quorvex {

inline constexpr char MapHeader[] = "Address  Size     Align Out     In      File    Symbol";

// Parses text, which holds the freshly loaded file at path (named only in messages), into
// table, which must be empty. On failure releases text, clears table and gives the
// failure: the header's, or that of a data line.
[[nodiscard]] ReadResult ParseMapText(const char* path, TextFile& text, SymbolTable& table);

// Empties text and table, loads the file at path into text and parses it. When it cannot
// be loaded, gives the open failure with both empty.
[[nodiscard]] ReadResult ReadMapFile(const char* path, TextFile& text, SymbolTable& table);

// Empties table, reads the file at path in pieces of pieceSize bytes and adds to table only
// the symbols whose names wanted holds, under wanted's pointers; the other lines are read
// and checked all the same, and the same failures come as ReadMapFile gives them. Sets held
// to whether the map holds any symbol. On any failure table is left empty.
[[nodiscard]] ReadResult ReadMapFileFor(const char* path, const WantedNames& wanted,
                                        SymbolTable& table, bool& held,
                                        std::size_t pieceSize = defaultTextPieceSize);

// ReadMapFileFor of an input already open, named path in messages; the input's bytes are
// the file's. Empties table first too.
[[nodiscard]] ReadResult ParseMapInput(const char* path, InputFile input, const WantedNames& wanted,
                                       SymbolTable& table, bool& held,
                                       std::size_t pieceSize = defaultTextPieceSize);

}  // namespace quorvex
