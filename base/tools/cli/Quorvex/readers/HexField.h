// The one rule for every hexadecimal number in the tool's files and arguments: an optional
// lower-case "0x", at most 16 digits of either letter case, ended only by a NUL or a
// space. An empty field (the ending byte at once) reads as 0.
//
// The rule is written inline here because the symbol readers apply it twice on each of
// millions of lines; digits are told by a table, since the random mix of decimal digits
// and letters in addresses makes a compare-and-branch test mispredict on most lines.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "readers/TextScan.h"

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

// How far past a field's first byte reading it looks at most: the "0x", the digits and the
// byte after the last digit allowed. A reader of a text that comes in pieces knows from it
// whether a test of a field may have looked at the end of a piece, where the NUL that ends
// the piece would end the field as the text's end does.
inline constexpr std::ptrdiff_t hexFieldReach = 2 + detail::maxHexDigits;

// The farthest byte a read of the field at field may look at, in a text whose bytes run to
// limit: hexFieldReach bytes on, or limit when that comes first.
inline const char* HexFieldReach(const char* field, const char* limit) {
    return limit - field < hexFieldReach ? limit : field + hexFieldReach;
}

// Worth of a hexadecimal digit, or -1 for any other byte.
inline int HexDigitValue(char c) {
    return detail::hexDigits.worth[static_cast<unsigned char>(c)];
}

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

namespace detail {

// The value of the word's eight bytes as hexadecimal digits, the first byte in memory the
// most significant; false when any of them is no digit.
inline bool EightHexDigits(std::uint64_t word, std::uint64_t& value) {
    if constexpr (std::endian::native == std::endian::big) {
        // Put the first byte lowest, as on a little-endian host.
        std::uint64_t reversed = 0;
        for (int i = 0; i < 8; ++i, word >>= 8) {
            reversed = (reversed << 8) | (word & 0xFF);
        }
        word = reversed;
    }
    // For bytes below 0x80, byte + (0x80 - bound) sets the byte's high bit exactly when the
    // byte is at least bound, and no sum carries into the next byte.
    auto atLeast = [](std::uint64_t bytes, unsigned bound) {
        return (bytes + everyByteOne * (0x80 - bound)) & everyByteHigh;
    };
    std::uint64_t folded = word | (everyByteOne * 0x20);  // A-F to a-f; digits stay
    std::uint64_t digit = atLeast(word, '0') & ~atLeast(word, '9' + 1);
    std::uint64_t letter = atLeast(folded, 'a') & ~atLeast(folded, 'f' + 1);
    if ((word & everyByteHigh) != 0 || (digit | letter) != everyByteHigh) {
        return false;
    }
    // Each byte's worth: its low four bits, plus 9 for a letter. Then neighbours merge,
    // the earlier byte the higher half: pairs into 8 bits, then 16, then 32.
    std::uint64_t worth = (word & (everyByteOne * 0x0F)) + (letter >> 7) * 9;
    worth = ((worth & 0x000F000F000F000Full) << 4) | ((worth >> 8) & 0x000F000F000F000Full);
    worth = ((worth & 0x000000FF000000FFull) << 8) | ((worth >> 16) & 0x000000FF000000FFull);
    value = ((worth & 0xFFFFull) << 16) | ((worth >> 32) & 0xFFFFull);
    return true;
}

}  // namespace detail

// ParseHexField for a cursor into a text whose bytes run to limit (one past its
// terminating NUL). The fields of symbol files are mostly eight digits: those are read
// as one word where the text has room for it.
inline std::uint64_t ParseHexFieldWithin(char*& cursor, const char* limit, bool& failed) {
    std::uint64_t value;
    if (limit - cursor >= 9 && (cursor[8] == ' ' || cursor[8] == '\0') &&
        detail::EightHexDigits(LoadWord(cursor), value)) {
        failed = false;
        cursor += 8;
        return value;
    }
    return ParseHexField(cursor, failed);
}

// True when text starts with a field by the rule above, computing nothing; unlike the
// rule, a text whose first byte is a space does not pass.
inline bool StartsWithHexField(const char* text) {
    std::uint64_t ignored;
    return text[0] != ' ' && detail::ScanHexField(text, ignored) != nullptr;
}

}  // namespace quorvex
