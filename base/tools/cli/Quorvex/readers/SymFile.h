// The PS3 .sym file: one symbol per line, "address X size name", where X stands for one
// byte that is passed over unexamined.
#pragma once

#include "readers/Failure.h"
#include "readers/SymbolTable.h"
#include "readers/TextFile.h"
#include "readers/TextPieces.h"

namespace quorvex {

// Parses the symbols of text, which holds the freshly loaded file at path (named only in
// messages), into table, cutting each name out in place. On a parse failure releases
// text, clears table and gives the failure.
[[nodiscard]] ReadResult ParseSymText(const char* path, TextFile& text, SymbolTable& table);

// Loads the file at path into text and parses it. When it cannot be loaded, gives the
// open failure and leaves text and table as they were.
[[nodiscard]] ReadResult ReadSymFile(const char* path, TextFile& text, SymbolTable& table);

// Reads the file at path in pieces of pieceSize bytes and adds to table only the symbols
// whose names wanted holds, under wanted's pointers; the lines of the others are read and
// checked all the same, and the same failures come as ReadSymFile gives them. Sets held to
// whether the file holds any symbol. On a parse failure, or a read error after the first
// piece, clears table; when the file cannot be opened, leaves it as it was.
[[nodiscard]] ReadResult ReadSymFileFor(const char* path, const WantedNames& wanted,
                                        SymbolTable& table, bool& held,
                                        std::size_t pieceSize = defaultTextPieceSize);

// ReadSymFileFor of an input already open, named path in messages; the input's bytes are
// the file's.
[[nodiscard]] ReadResult ParseSymInput(const char* path, InputFile input, const WantedNames& wanted,
                                       SymbolTable& table, bool& held,
                                       std::size_t pieceSize = defaultTextPieceSize);

}  // namespace quorvex
