#include "records/CheckRecord.h"

#include <cstdio>

#include "readers/Platform.h"
#include "records/OutputFile.h"

namespace quorvex {
namespace {

std::int32_t AsSigned(std::uint32_t value) { return static_cast<std::int32_t>(value); }

}  // namespace

VersionCode FormVersionCode(std::uint32_t version, std::uint32_t sku, std::uint32_t checkType) {
    return version | (sku << 16) | (checkType << 24);
}

EncodedRecord EncodeCheckRecord(const CheckRecord& record) {
    std::uint32_t recordMask = record.hash ^ ObfuscationMask;
    return {record.versionCode ^ recordMask, record.offset ^ recordMask,
            record.length ^ recordMask, record.hash, record.flags ^ recordMask};
}

RecordArrayText FormatRecordArray(const CheckRecord& record) {
    EncodedRecord encoded = EncodeCheckRecord(record);
    RecordArrayText result;
    std::snprintf(result.text, sizeof result.text, "[%d,%d,%d,%d,%d]", AsSigned(encoded[0]),
                  AsSigned(encoded[1]), AsSigned(encoded[2]), AsSigned(encoded[3]),
                  AsSigned(encoded[4]));
    return result;
}

bool WriteRecordText(std::FILE* stream, const CheckRecord& record) {
    return std::fprintf(stream, "%s,", FormatRecordArray(record).c_str()) >= 0;
}

bool WriteCheckRecords(const FunctionList& list, VersionCode versionCode, OutputFile& output) {
    for (const FunctionEntry& entry : list) {
        CheckRecord record{versionCode, static_cast<std::uint32_t>(entry.address), entry.length,
                           entry.hash, static_cast<std::uint32_t>(entry.flags)};
        if (!WriteRecordText(output.Stream(), record)) {
            break;  // Commit sees the stream's error and reports it
        }
    }
    return output.Commit();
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
