/*
 * Compares text without regard to ASCII case, parses decimal numbers and formats hexadecimal ones,
 * with results that do not depend on the locale. Both comparisons fold each byte through
 * FoldAscii, and the formatters return their text by value in a fixed buffer, so there is no
 * shared state.
 */
#include "readers/PortableText.h"

#include <cinttypes>
#include <cstdio>

namespace quorvex {

unsigned char FoldAscii(char c) {
    unsigned char byte = static_cast<unsigned char>(c);
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

namespace {

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

int CompareNoCase(const char* left, const char* right) {
    for (;; ++left, ++right) {
        int difference = FoldAscii(*left) - FoldAscii(*right);
        // With no difference, a NUL on the left means the right text ended too, so neither is read
        // past its end.
        if (difference != 0 || *left == '\0') {
            return difference;
        }
    }
}

int CompareNoCaseN(const char* left, const char* right, std::size_t count) {
    for (; count > 0; --count, ++left, ++right) {
        int difference = FoldAscii(*left) - FoldAscii(*right);
        if (difference != 0 || *left == '\0') {
            return difference;
        }
    }
    return 0;
}

std::int32_t ParseDecimal(const char* text) {
    while (IsCSpace(*text)) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // Accumulate the magnitude and stop growing it once it is past the 32-bit range;
    // the remaining digits are still part of the number but cannot change the result.
    constexpr std::int64_t limit = std::int64_t{INT32_MAX} + 1;
    std::int64_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // The last step allowed starts from at most 2147483648 and gives at most 21474836489, far
        // inside 64 bits, however many digits follow.
        if (magnitude <= limit) {
            magnitude = magnitude * 10 + (*text - '0');
        }
    }
    if (negative) {
        // The negative range reaches one further than the positive: "-2147483648" gives INT32_MIN,
        // while "2147483648" is cut to 2147483647.
        return magnitude >= limit ? INT32_MIN : static_cast<std::int32_t>(-magnitude);
    }
    return magnitude > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(magnitude);
}

NumberText FormatPointer(std::uint64_t value) {
    NumberText result;
    std::snprintf(result.text, sizeof result.text, "%016" PRIX64, value);
    return result;
}

NumberText FormatHex64(std::uint64_t value) {
    NumberText result;
    // Eight is a minimum width: 0x1F gives "0000001f", and a larger value grows to at most 16
    // digits, which still fit the buffer.
    std::snprintf(result.text, sizeof result.text, "%08" PRIx64, value);
    return result;
}

}  // namespace quorvex
