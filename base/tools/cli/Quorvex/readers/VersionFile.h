// The version file: a small text file whose "[VERSION_NUMBER]" tag line carries the game
// version as a decimal number.
#pragma once

#include <cstdint>

namespace quorvex {

inline constexpr char VersionTag[] = "[VERSION_NUMBER]";

// Finds the tag in text (the NUL-terminated contents of the file at path, which is named
// only in messages) and reads the number after it. Prints
// "Could not find '%s' in '%s'\n" and fails when there is no tag line; number is written
// only on success.
bool ParseVersionText(const char* text, const char* path, std::int32_t& number);

// Loads the file at path and parses it; prints "Failed to open file '%s'\n" when it
// cannot be loaded. The loaded text is released before returning.
bool ReadVersionFile(const char* path, std::int32_t& number);

}  // namespace quorvex
