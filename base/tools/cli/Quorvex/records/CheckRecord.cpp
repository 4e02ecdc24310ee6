#include "records/CheckRecord.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "readers/PortableText.h"

namespace quorvex {
namespace {

std::int32_t AsSigned(std::uint32_t value) {
    return static_cast<std::int32_t>(value);
}

}  // namespace

VersionCode FormVersionCode(std::uint32_t version, std::uint32_t sku, std::uint32_t checkType) {
    return version | (sku << 16) | (checkType << 24);
}

EncodedRecord EncodeCheckRecord(const CheckRecord& record) {
    std::uint32_t recordMask = record.hash ^ ObfuscationMask;
    return {record.versionCode ^ recordMask, record.offset ^ recordMask, record.length ^ recordMask,
            record.hash, record.flags ^ recordMask};
}

CheckRecord DecodeCheckRecord(const EncodedRecord& encoded) {
    std::uint32_t recordMask = encoded[3] ^ ObfuscationMask;
    return {encoded[0] ^ recordMask, encoded[1] ^ recordMask, encoded[2] ^ recordMask, encoded[3],
            encoded[4] ^ recordMask};
}

namespace {

// Two bytes of memory, in the order they are stored, as the machine loads them.
std::uint64_t LoadPair(const char* at) {
    std::uint16_t pair;
    std::memcpy(&pair, at, sizeof pair);
    return pair;
}

// Moves the bytes of an n-byte word, as it is stored, toward its first byte by count bytes.
template <typename Word>
Word DropLeadingBytes(Word word, std::uint32_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        return count >= sizeof(Word) ? 0 : static_cast<Word>(word >> (8 * count));
    } else {
        return count >= sizeof(Word) ? 0 : static_cast<Word>(word << (8 * count));
    }
}

// The decimal digits of value, as "%u" writes them, at out; returns the end. Writes ten
// bytes at out whatever the length. Records files of millions of records spend most of
// their writing time here, so the digits are worked out in pairs that do not wait on each
// other, gathered in a register rather than in memory (read back, stored pieces would
// stall the load), and neither the length nor the place of the first digit takes a branch:
// the lengths of random values follow no pattern.
char* PutDecimal(char* out, std::uint32_t value) {
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    const std::uint32_t high = value / 100000000;  // 0 to 42
    const std::uint32_t low = value - high * 100000000;
    const std::uint32_t upper = low / 10000;
    const std::uint32_t lower = low - upper * 10000;
    // The last eight digits as they are stored, and the two before them.
    std::uint64_t last8;
    if constexpr (std::endian::native == std::endian::little) {
        last8 = LoadPair(pairs + 2 * (upper / 100)) | LoadPair(pairs + 2 * (upper % 100)) << 16 |
                LoadPair(pairs + 2 * (lower / 100)) << 32 |
                LoadPair(pairs + 2 * (lower % 100)) << 48;
    } else {
        last8 = LoadPair(pairs + 2 * (upper / 100)) << 48 |
                LoadPair(pairs + 2 * (upper % 100)) << 32 |
                LoadPair(pairs + 2 * (lower / 100)) << 16 | LoadPair(pairs + 2 * (lower % 100));
    }
    const auto first2 = static_cast<std::uint16_t>(LoadPair(pairs + 2 * high));
    const std::uint32_t length = 1 + (value >= 10) + (value >= 100) + (value >= 1000) +
                                 (value >= 10000) + (value >= 100000) + (value >= 1000000) +
                                 (value >= 10000000) + (value >= 100000000) + (value >= 1000000000);
    // Up to two digits before the last eight, then the last eight without their leading
    // zeros; the first store matters only for a length of nine or ten.
    const std::uint16_t lead = DropLeadingBytes(first2, length > 8 ? 10 - length : 0);
    std::memcpy(out, &lead, sizeof lead);
    const std::uint64_t tail = DropLeadingBytes(last8, length < 8 ? 8 - length : 0);
    std::memcpy(out + (length > 8 ? length - 8 : 0), &tail, sizeof tail);
    return out + length;
}

}  // namespace

char* PutRecordArray(char* out, const CheckRecord& record) {
    // The digits are those of "%d".
    EncodedRecord encoded = EncodeCheckRecord(record);
    *out++ = '[';
    for (std::size_t field = 0; field < encoded.size(); ++field) {
        if (field != 0) {
            *out++ = ',';
        }
        // The sign without a branch either: half of the values are negative.
        const std::uint32_t negative = encoded[field] >> 31;
        *out = '-';
        out += negative;
        out = PutDecimal(out, negative != 0 ? 0u - encoded[field] : encoded[field]);
    }
    *out++ = ']';
    return out;
}

RecordArrayText FormatRecordArray(const CheckRecord& record) {
    RecordArrayText result;
    char* out = PutRecordArray(result.text, record);
    *out = '\0';
    result.length = static_cast<std::size_t>(out - result.text);
    return result;
}

bool WriteRecordText(std::FILE* stream, const CheckRecord& record) {
    RecordArrayText array = FormatRecordArray(record);
    array.text[array.length] = ',';
    return std::fwrite(array.text, 1, array.length + 1, stream) == array.length + 1;
}

bool WriteRecordTextForCodes(std::span<std::FILE* const> streams,
                             std::span<const VersionCode> versionCodes, const CheckRecord& record) {
    // The array of the first code, whose fields after the first every code shares.
    CheckRecord first = record;
    first.versionCode = versionCodes.empty() ? 0 : versionCodes[0];
    RecordArrayText array = FormatRecordArray(first);
    array.text[array.length] = ',';
    const char* const tail = std::find(array.text, array.text + array.length, ',');
    const std::size_t tailLength = static_cast<std::size_t>(array.text + array.length + 1 - tail);
    const std::uint32_t recordMask = record.hash ^ ObfuscationMask;
    for (std::size_t index = 0; index < streams.size(); ++index) {
        char text[sizeof array.text + 16];
        char* out = text;
        *out++ = '[';
        out = std::to_chars(out, text + 16, AsSigned(versionCodes[index] ^ recordMask)).ptr;
        std::memcpy(out, tail, tailLength);
        const std::size_t length = static_cast<std::size_t>(out - text) + tailLength;
        if (std::fwrite(text, 1, length, streams[index]) != length) {
            return false;
        }
    }
    return true;
}

namespace {

// One line of a dump, "LABEL0x%08x (Obfuscated: %d)\n", at out; returns the end. Formed
// by hand rather than with printf: a decode of millions of records spends most of its
// time printing these lines.
char* PutDumpLine(char* out, const char (&label)[10], std::uint32_t plain, std::uint32_t encoded) {
    static constexpr char hexDigits[] = "0123456789abcdef";
    static constexpr char obfuscated[] = " (Obfuscated: ";
    std::memcpy(out, label, sizeof label - 1);
    out += sizeof label - 1;
    *out++ = '0';
    *out++ = 'x';
    for (int digit = 7; digit >= 0; --digit) {
        out[digit] = hexDigits[plain & 0xF];
        plain >>= 4;
    }
    out += 8;
    std::memcpy(out, obfuscated, sizeof obfuscated - 1);
    out += sizeof obfuscated - 1;
    out = std::to_chars(out, out + 11, AsSigned(encoded)).ptr;
    *out++ = ')';
    *out++ = '\n';
    return out;
}

}  // namespace

void PrintRecordDump(const CheckRecord& record, std::optional<std::uint64_t> absoluteAddress) {
    EncodedRecord encoded = EncodeCheckRecord(record);
    char text[512];
    char* out = PutDumpLine(text, "Version: ", record.versionCode, encoded[0]);
    if (absoluteAddress) {
        const int length =
            std::snprintf(out, static_cast<std::size_t>(text + sizeof text - out),
                          "Offset:  0x%08x (Absolute 0x%s, ObfuscatedOfs: %d)\n", record.offset,
                          FormatPointer(*absoluteAddress).c_str(), AsSigned(encoded[1]));
        out += length;
    } else {
        out = PutDumpLine(out, "Offset:  ", record.offset, encoded[1]);
    }
    out = PutDumpLine(out, "Length:  ", record.length, encoded[2]);
    out = PutDumpLine(out, "CRC:     ", record.hash, encoded[3]);
    out = PutDumpLine(out, "Flags:   ", record.flags, encoded[4]);
    *out++ = '\n';
    std::fwrite(text, 1, static_cast<std::size_t>(out - text), stdout);
}

}  // namespace quorvex
