// UTF-8 for the text of reports: code points read from any bytes, and written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvex {

inline constexpr char32_t replacementCharacter = 0xFFFD;

// The code point that starts at text[at], moving at past it. A byte that starts no valid
// UTF-8 sequence, and the valid beginning of a sequence cut short, are one U+FFFD each (the
// maximal subparts, as Unicode recommends), so that any bytes give valid UTF-8.
char32_t ReadCodePoint(std::string_view text, std::size_t& at);

// Appends the UTF-8 form of value, a Unicode scalar value, to out.
void AppendUtf8(std::string& out, char32_t value);

}  // namespace quorvex
