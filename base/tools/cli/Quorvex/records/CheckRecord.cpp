#include "records/CheckRecord.h"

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

RecordArrayText FormatRecordArray(const CheckRecord& record) {
    // Formatted with to_chars rather than printf: an output file of hundreds of thousands of
    // records spends most of its writing time here. The digits are those of "%d".
    EncodedRecord encoded = EncodeCheckRecord(record);
    RecordArrayText result;
    char* out = result.text;
    char* const end = result.text + sizeof result.text - 1;
    *out++ = '[';
    for (std::size_t field = 0; field < encoded.size(); ++field) {
        if (field != 0) {
            *out++ = ',';
        }
        out = std::to_chars(out, end, AsSigned(encoded[field])).ptr;
    }
    *out++ = ']';
    *out = '\0';
    result.length = static_cast<std::size_t>(out - result.text);
    return result;
}

bool WriteRecordText(std::FILE* stream, const CheckRecord& record) {
    RecordArrayText array = FormatRecordArray(record);
    array.text[array.length] = ',';
    return std::fwrite(array.text, 1, array.length + 1, stream) == array.length + 1;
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
