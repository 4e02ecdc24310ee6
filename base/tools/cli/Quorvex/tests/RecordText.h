// Test-side reading of records: decoding an encoded record with the shared mask, parsing
// the text of an output file, and the verbose dump a record is expected to print as.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "records/CheckRecord.h"

namespace quorvex::testing {

// Undoes the obfuscation the way the records' consumer does: the hash is stored plainly,
// and every other field is XOR-ed with hash XOR ObfuscationMask.
inline CheckRecord DecodeRecord(const EncodedRecord& encoded) {
    std::uint32_t recordMask = encoded[3] ^ ObfuscationMask;
    return {encoded[0] ^ recordMask, encoded[1] ^ recordMask, encoded[2] ^ recordMask, encoded[3],
            encoded[4] ^ recordMask};
}

// Splits the text of an output file, a run of "[a,b,c,d,e]," with signed 32-bit
// decimals and nothing else, into its encoded records. False at the first byte that does
// not fit that form.
inline bool ParseRecordFile(const std::string& text, std::vector<EncodedRecord>& records) {
    records.clear();
    std::size_t at = 0;
    auto readNumber = [&](std::uint32_t& value) {
        bool negative = at < text.size() && text[at] == '-';
        at += negative ? 1 : 0;
        std::int64_t magnitude = 0;
        std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 11) {
            magnitude = magnitude * 10 + (text[at++] - '0');
        }
        std::int64_t number = negative ? -magnitude : magnitude;
        if (at == start || number < INT32_MIN || number > INT32_MAX ||
            (negative && magnitude == 0) || (text[start] == '0' && at - start > 1)) {
            return false;
        }
        value = static_cast<std::uint32_t>(static_cast<std::int32_t>(number));
        return true;
    };
    auto expect = [&](char c) { return at < text.size() && text[at++] == c; };
    while (at < text.size()) {
        EncodedRecord record{};
        if (!expect('[')) {
            return false;
        }
        for (std::size_t field = 0; field < record.size(); ++field) {
            if (!readNumber(record[field]) || !expect(field + 1 < record.size() ? ',' : ']')) {
                return false;
            }
        }
        if (!expect(',')) {
            return false;
        }
        records.push_back(record);
    }
    return true;
}

// The five dump lines and the empty line that follows them, for a dump without an
// absolute address. The obfuscated values are worked out here, not by the tool's encoder.
inline std::string DumpText(const CheckRecord& record) {
    std::uint32_t recordMask = record.hash ^ ObfuscationMask;
    std::uint32_t encoded[] = {record.versionCode ^ recordMask, record.offset ^ recordMask,
                               record.length ^ recordMask, record.hash, record.flags ^ recordMask};
    const char* labels[] = {"Version: ", "Offset:  ", "Length:  ", "CRC:     ", "Flags:   "};
    std::uint32_t plain[] = {record.versionCode, record.offset, record.length, record.hash,
                             record.flags};
    std::string text;
    for (int line = 0; line < 5; ++line) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%s0x%08x (Obfuscated: %d)\n", labels[line],
                      plain[line], static_cast<std::int32_t>(encoded[line]));
        text += buffer;
    }
    return text + "\n";
}

}  // namespace quorvex::testing
