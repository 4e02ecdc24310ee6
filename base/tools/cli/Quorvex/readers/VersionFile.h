// The version file: a small text file whose "[VERSION_NUMBER]" tag line carries the game
// version as a decimal number.
#pragma once

#include <cstdint>

#include "readers/Failure.h"

namespace quorvex {

inline constexpr char VersionTag[] = "[VERSION_NUMBER]";

// Finds the tag in text (the NUL-terminated contents of the file at path, which is named
// only in messages) and reads the number after it. Fails when there is no tag line;
// number is written only on success.
[[nodiscard]] ReadResult ParseVersionText(const char* text, const char* path, std::int32_t& number);

// Loads the file at path and parses it. The loaded text is released before returning.
[[nodiscard]] ReadResult ReadVersionFile(const char* path, std::int32_t& number);

}  // namespace quorvex
