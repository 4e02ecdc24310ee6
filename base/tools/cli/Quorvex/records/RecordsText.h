// The text of a records file read back: the run of "[a,b,c,d,e]," elements that the
// generation and dummy runs write, and the same records as a user may have pasted them.
//
// Tokens are '[', ']', ',' and numbers: an optional '-' and one or more decimal digits,
// leading zeros allowed, from -2147483648 to 4294967295 (negative or unsigned spellings of
// the same 32 bits). Space, tab, CR and LF may stand before and after any token. A record
// is '[' and five numbers separated by ',' and then ']'; each record is followed by a
// comma, which may be left out after the last one. The whole run may be enclosed in one
// array, '[' '[' ... ']' with the enclosing ']' as the last token; "[]" and a text of
// white space only hold no records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "records/CheckRecord.h"

namespace quorvex {

// A place in a text: line and column from 1, the column counted in bytes; a line ends at
// a line feed. Both are 64-bit: a records file may be larger than 2 GiB.
struct TextPosition {
    std::int64_t line = 1;
    std::int64_t column = 1;
};

// Parses the size bytes at text (which need no NUL after them). records receives every
// record before the first fault, in order. Returns false at the first token that does not
// fit, with fault at its first byte; a number out of range is faulted at its first byte,
// and a text that ends where more was needed at the position just past its last byte.
bool ParseRecordsText(const char* text, std::size_t size, std::vector<EncodedRecord>& records,
                      TextPosition& fault);

}  // namespace quorvex
