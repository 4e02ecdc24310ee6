#include "records/CheckRecord.h"

#include <algorithm>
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

void PrintRecordDump(const CheckRecord& record, std::optional<std::uint64_t> absoluteAddress) {
    EncodedRecord encoded = EncodeCheckRecord(record);
    std::printf("Version: 0x%08x (Obfuscated: %d)\n", record.versionCode, AsSigned(encoded[0]));
    if (absoluteAddress) {
        std::printf("Offset:  0x%08x (Absolute 0x%s, ObfuscatedOfs: %d)\n", record.offset,
                    FormatPointer(*absoluteAddress).c_str(), AsSigned(encoded[1]));
    } else {
        std::printf("Offset:  0x%08x (Obfuscated: %d)\n", record.offset, AsSigned(encoded[1]));
    }
    std::printf("Length:  0x%08x (Obfuscated: %d)\n", record.length, AsSigned(encoded[2]));
    std::printf("CRC:     0x%08x (Obfuscated: %d)\n", record.hash, AsSigned(encoded[3]));
    std::printf("Flags:   0x%08x (Obfuscated: %d)\n", record.flags, AsSigned(encoded[4]));
    std::printf("\n");
}

}  // namespace quorvex
