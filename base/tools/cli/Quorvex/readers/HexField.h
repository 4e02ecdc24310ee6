// The one rule for every hexadecimal number in the tool's files and arguments: an optional
// lower-case "0x", at most 16 digits of either letter case, ended only by a NUL or a
// space. An empty field (the ending byte at once) reads as 0.
//
// The rule is written inline here because the symbol readers apply it twice on each of
// millions of lines; digits are told by a table, since the random mix of decimal digits
// and letters in addresses makes a compare-and-branch test mispredict on most lines.
#pragma once

#include <cstdint>

namespace quorvex {

namespace detail {

struct HexDigitTable {
    signed char worth[256];
    constexpr HexDigitTable() : worth() {
        for (int c = 0; c < 256; ++c) {
            worth[c] = c >= '0' && c <= '9'   ? static_cast<signed char>(c - '0')
                       : c >= 'a' && c <= 'f' ? static_cast<signed char>(c - 'a' + 10)
                       : c >= 'A' && c <= 'F' ? static_cast<signed char>(c - 'A' + 10)
                                              : -1;
        }
    }
};
inline constexpr HexDigitTable hexDigits;
inline constexpr int maxHexDigits = 16;

}  // namespace detail

// Worth of a hexadecimal digit, or -1 for any other byte.
inline int HexDigitValue(char c) { return detail::hexDigits.worth[static_cast<unsigned char>(c)]; }

namespace detail {

// Scans one field; returns the byte that ended it, or nullptr when the field breaks the
// rule. value receives the digits read. Examines at most 19 bytes.
inline const char* ScanHexField(const char* text, std::uint64_t& value) {
    if (text[0] == '0' && text[1] == 'x') {
        text += 2;
    }
    value = 0;
    int digits = 0;
    for (int worth = HexDigitValue(*text); worth >= 0; worth = HexDigitValue(*++text)) {
        if (++digits > maxHexDigits) {
            return nullptr;
        }
        value = (value << 4) | static_cast<std::uint64_t>(worth);
    }
    return (*text == '\0' || *text == ' ') ? text : nullptr;
}

}  // namespace detail

// Reads one field at cursor. On success sets failed to false, moves cursor to the byte
// that ended the field and returns the value; on failure sets failed to true, leaves
// cursor where it was and returns 0.
inline std::uint64_t ParseHexField(const char*& cursor, bool& failed) {
    std::uint64_t value;
    const char* end = detail::ScanHexField(cursor, value);
    failed = end == nullptr;
    if (failed) {
        return 0;
    }
    cursor = end;
    return value;
}

inline std::uint64_t ParseHexField(char*& cursor, bool& failed) {
    std::uint64_t value;
    const char* end = detail::ScanHexField(cursor, value);
    failed = end == nullptr;
    if (failed) {
        return 0;
    }
    cursor += end - cursor;
    return value;
}

// True when text starts with a field by the rule above, computing nothing; unlike the
// rule, a text whose first byte is a space does not pass.
inline bool StartsWithHexField(const char* text) {
    std::uint64_t ignored;
    return text[0] != ' ' && detail::ScanHexField(text, ignored) != nullptr;
}

}  // namespace quorvex
