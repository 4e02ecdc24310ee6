/*
 * Reads hexadecimal fields by one scanner, which both ParseHexField overloads and
 * StartsWithHexField share. The scanner reports a broken field as nullptr, and the callers turn
 * that into a flag or a false result.
 */
#include "readers/HexField.h"

namespace quorvex {
namespace {

constexpr int maxDigits = 16;

// Scans one field; returns the byte that ended it, or nullptr when the field breaks the
// rule. value receives the digits read.
const char* ScanHexField(const char* text, std::uint64_t& value) {
    if (text[0] == '0' && text[1] == 'x') {
        text += 2;
    }
    value = 0;
    int digits = 0;
    for (int worth = HexDigitValue(*text); worth >= 0; worth = HexDigitValue(*++text)) {
        // Leading zeros count as digits too, so a 17th digit fails the field whatever its value;
        // 16 digits fill the 64 bits exactly.
        if (++digits > maxDigits) {
            return nullptr;
        }
        // For "1F" value goes from 0 to 1, then to 1 * 16 + 15 = 31.
        value = (value << 4) | static_cast<std::uint64_t>(worth);
    }
    return (*text == '\0' || *text == ' ') ? text : nullptr;
}

}  // namespace

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::uint64_t ParseHexField(const char*& cursor, bool& failed) {
    std::uint64_t value;
    const char* end = ScanHexField(cursor, value);
    failed = end == nullptr;
    if (failed) {
        return 0;
    }
    cursor = end;
    return value;
}

std::uint64_t ParseHexField(char*& cursor, bool& failed) {
    const char* position = cursor;
    std::uint64_t value = ParseHexField(position, failed);
    // On failure position has not moved, so the distance added is 0 and cursor stays put.
    cursor += position - cursor;
    return value;
}

bool StartsWithHexField(const char* text) {
    std::uint64_t ignored;
    return text[0] != ' ' && ScanHexField(text, ignored) != nullptr;
}

}  // namespace quorvex
