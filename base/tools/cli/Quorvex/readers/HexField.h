// The one rule for every hexadecimal number in the tool's files and arguments: an optional
// lower-case "0x", at most 16 digits of either letter case, ended only by a NUL or a
// space. An empty field (the ending byte at once) reads as 0.
#pragma once

#include <cstdint>

namespace quorvex {

// Worth of a hexadecimal digit, or -1 for any other byte.
int HexDigitValue(char c);

// Reads one field at cursor. On success sets failed to false, moves cursor to the byte
// that ended the field and returns the value; on failure sets failed to true, leaves
// cursor where it was and returns 0. Examines at most 19 bytes.
std::uint64_t ParseHexField(const char*& cursor, bool& failed);
std::uint64_t ParseHexField(char*& cursor, bool& failed);

// True when text starts with a field by the rule above, computing nothing; unlike the
// rule, a text whose first byte is a space does not pass.
bool StartsWithHexField(const char* text);

}  // namespace quorvex
