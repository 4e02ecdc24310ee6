// A check record: five 32-bit values describing one range of code. Records leave the
// tool only encoded: every field but the hash is XOR-ed with the hash XOR ObfuscationMask,
// and the five results are written as a JSON array of signed decimals.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

namespace quorvex {

inline constexpr std::uint32_t ObfuscationMask = QUORVEX_OBFUSCATION_MASK;

// Bits 0-15 the game version, from bit 16 the SKU ID, OR-ed with the check type shifted
// to bit 24 (custom check only).
using VersionCode = std::uint32_t;

VersionCode FormVersionCode(std::uint32_t version, std::uint32_t sku, std::uint32_t checkType);

struct CheckRecord {
    std::uint32_t versionCode = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t hash = 0;
    std::uint32_t flags = 0;
};

using EncodedRecord = std::array<std::uint32_t, 5>;

EncodedRecord EncodeCheckRecord(const CheckRecord& record);

// Undoes the encoding: the hash is stored plainly, so the record mask can be formed again.
CheckRecord DecodeCheckRecord(const EncodedRecord& encoded);

// The encoded record as a JSON array of five signed decimals, "[%d,%d,%d,%d,%d]".
struct RecordArrayText {
    char text[64];       // NUL-terminated: recordArrayRoom bytes
    std::size_t length;  // bytes before the NUL
    const char* c_str() const { return text; }
};
RecordArrayText FormatRecordArray(const CheckRecord& record);

// The most bytes PutRecordArray writes, past its text included.
inline constexpr std::size_t recordArrayRoom = 64;

// Writes the same text at out, with no NUL, and returns its end; out must have
// recordArrayRoom bytes of room.
char* PutRecordArray(char* out, const CheckRecord& record);

// Writes the text form of one encoded record in an output file, the array followed by a
// comma, to stream; false when the write fails.
bool WriteRecordText(std::FILE* stream, const CheckRecord& record);

// Writes count records, recordAt(0) to recordAt(count - 1) in order, each in its text
// form, with no line end; stops at the first write that fails and returns false.
template <typename RecordAt>
bool WriteCheckRecords(std::FILE* stream, std::size_t count, RecordAt recordAt) {
    for (std::size_t index = 0; index < count; ++index) {
        if (!WriteRecordText(stream, recordAt(index))) {
            return false;
        }
    }
    return true;
}

// Writes the text form of record, as WriteRecordText does, once for each version code,
// record with versionCodes[i] to streams[i]: the arrays differ in their first field alone,
// so the others are formatted once. False when a write fails.
bool WriteRecordTextForCodes(std::span<std::FILE* const> streams,
                             std::span<const VersionCode> versionCodes, const CheckRecord& record);

// Writes count records to each stream as WriteCheckRecords does, recordAt(index) with
// versionCodes[i] to streams[i], record by record; stops at the first write that fails and
// returns false.
template <typename RecordAt>
bool WriteCheckRecordsForCodes(std::span<std::FILE* const> streams,
                               std::span<const VersionCode> versionCodes, std::size_t count,
                               RecordAt recordAt) {
    for (std::size_t index = 0; index < count; ++index) {
        if (!WriteRecordTextForCodes(streams, versionCodes, recordAt(index))) {
            return false;
        }
    }
    return true;
}

// Prints the five-line dump of record and an empty line. With absoluteAddress the Offset
// line shows it beside the relative offset.
void PrintRecordDump(const CheckRecord& record,
                     std::optional<std::uint64_t> absoluteAddress = std::nullopt);

}  // namespace quorvex
