// The function list: one function to check per line, a text (a hexadecimal address and
// length, or a symbol name), an optional decimal flags field and an optional comment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "readers/Failure.h"

namespace quorvex {

struct FunctionEntry {
    std::string text;           // the line without comment and flags field
    std::int32_t flags = 0;     // the record's flags
    std::uint32_t offset = 0;   // set by code extraction: the record's offset from the base
    std::uint64_t address = 0;  // set by resolution
    std::uint32_t length = 0;   // set by resolution
    std::uint32_t hash = 0;     // set by code extraction
};

// In file order, which is also the order of the records in the output.
using FunctionList = std::vector<FunctionEntry>;

// Appends one entry per content line of text (NUL-terminated) to list.
void ParseFunctionListText(const char* text, FunctionList& list);

// Loads the file at path and parses it; leaves list unchanged when it cannot be loaded. The loaded
// text is released before returning.
[[nodiscard]] ReadResult ReadFunctionList(const char* path, FunctionList& list);

}  // namespace quorvex
