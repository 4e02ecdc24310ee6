// Scanning text eight bytes at a time. The symbol files and function lists the readers
// walk are tens of megabytes of lines; testing one 64-bit word of bytes per step instead
// of one byte is what keeps finding line ends and field ends off the run's total.
//
// A mark word has the high bit of each byte set where that byte of the scanned word
// matches and every other bit clear. Every byte is told apart on its own (no carry
// crosses from one byte into the next), so a mark word is exact, not just its first mark.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorvex {

inline constexpr std::uint64_t everyByteOne = 0x0101010101010101ull;
inline constexpr std::uint64_t everyByteHigh = 0x8080808080808080ull;
inline constexpr std::uint64_t everyByteLow = 0x7F7F7F7F7F7F7F7Full;

// The eight bytes at bytes, in memory order whatever the host's byte order.
inline std::uint64_t LoadWord(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    return word;
}

// Marks the bytes of word that are zero.
inline std::uint64_t MarkZeroBytes(std::uint64_t word) {
    // (byte & 0x7F) + 0x7F reaches the high bit exactly when the low seven bits are not
    // all zero; or-ing the byte itself adds its own high bit.
    return ~(((word & everyByteLow) + everyByteLow) | word) & everyByteHigh;
}

// Marks the bytes of word that equal c.
inline std::uint64_t MarkBytesEqual(std::uint64_t word, char c) {
    return MarkZeroBytes(word ^ (everyByteOne * static_cast<unsigned char>(c)));
}

// The position in memory order (0 to 7) of the first marked byte; marks is not zero.
inline std::size_t FirstMarkedByte(std::uint64_t marks) {
    int bit = std::endian::native == std::endian::little ? std::countr_zero(marks)
                                                         : std::countl_zero(marks);
    return static_cast<std::size_t>(bit / 8);
}

// The position in memory order (0 to 7) of the last marked byte; marks is not zero.
inline std::size_t LastMarkedByte(std::uint64_t marks) {
    int bit = std::endian::native == std::endian::little ? std::countl_zero(marks)
                                                         : std::countr_zero(marks);
    return static_cast<std::size_t>(7 - bit / 8);
}

// Passes over the whole words of [cursor, end) that hold no NUL, no first and no second
// byte: gives the first such byte when a word holds one, otherwise where the whole words
// end (up to 7 bytes before end), for the caller to go on from byte by byte.
template <typename Char>
Char* SkipWordsWithout(Char* cursor, const char* end, char first, char second) {
    while (end - cursor >= 8) {
        std::uint64_t word = LoadWord(cursor);
        std::uint64_t found =
            MarkZeroBytes(word) | MarkBytesEqual(word, first) | MarkBytesEqual(word, second);
        if (found != 0) {
            return cursor + FirstMarkedByte(found);
        }
        cursor += 8;
    }
    return cursor;
}

// The number of line feeds in [begin, end).
inline std::size_t CountLineFeeds(const char* begin, const char* end) {
    std::size_t count = 0;
    while (end - begin >= 8) {
        // Up to 255 words add their marks, shifted down to one per byte, into per-byte
        // counters, which therefore cannot overflow; then the counters are summed.
        std::uint64_t counters = 0;
        for (int words = 0; words < 255 && end - begin >= 8; ++words, begin += 8) {
            counters += MarkBytesEqual(LoadWord(begin), '\n') >> 7;
        }
        constexpr std::uint64_t evenBytes = 0x00FF00FF00FF00FFull;
        std::uint64_t pairs = (counters & evenBytes) + ((counters >> 8) & evenBytes);
        count += static_cast<std::size_t>((pairs * 0x0001000100010001ull) >> 48);
    }
    for (; begin != end; ++begin) {
        count += *begin == '\n' ? 1 : 0;
    }
    return count;
}

}  // namespace quorvex
