#include "runs/VerifyRun.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "runs/CodeExtraction.h"
#include "runs/GenerationSteps.h"
#include "runs/RecordsFile.h"

namespace quorvex {
namespace {

std::string Hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

std::string Hex64(std::uint64_t value) {
    return std::string("0x") + FormatHex64(value).c_str();
}

// A recorded value beside the value the inputs give now.
std::string Differs(const char* what, std::uint32_t recorded, std::uint32_t current,
                    const char* where) {
    return std::string(what) + " " + Hex32(recorded) + " recorded, " + Hex32(current) + " " + where;
}

// What differs between one record and the inputs, one clause per field, in field order;
// empty when the record matches. code is what the executable gives for the record's range.
std::vector<std::string> CompareRecord(const CheckRecord& record, VersionCode versionCode,
                                       std::uint64_t base, const FunctionEntry* entry,
                                       const CodeHashResult& code) {
    std::vector<std::string> differences;
    if (record.versionCode != versionCode) {
        differences.push_back(Differs("version code", record.versionCode, versionCode, "now"));
    }
    if (entry != nullptr) {
        std::int64_t offset = 0;
        if (!ComputeRecordOffset(entry->address, base, offset)) {
            differences.push_back("offset " + Hex32(record.offset) + " recorded, " +
                                  Hex64(static_cast<std::uint64_t>(offset)) +
                                  " in the function list, which is too large");
        } else if (record.offset != static_cast<std::uint32_t>(offset)) {
            differences.push_back(Differs("offset", record.offset,
                                          static_cast<std::uint32_t>(offset),
                                          "in the function list"));
        }
        if (record.length != entry->length) {
            differences.push_back(
                Differs("length", record.length, entry->length, "in the function list"));
        }
    }
    std::uint64_t address = AbsoluteAddress(base, record.offset);
    switch (code.outcome) {
        case CodeHashOutcome::NoProgramHeader:
            differences.push_back("address " + Hex64(address) + " not held by any program header");
            break;
        case CodeHashOutcome::Unreadable:
            differences.push_back(Hex32(record.length) + " bytes at address " + Hex64(address) +
                                  " cannot be read from the executable");
            break;
        case CodeHashOutcome::Hashed:
            if (record.hash != code.hash) {
                differences.push_back(Differs("hash", record.hash, code.hash, "now"));
            }
            break;
    }
    return differences;
}

}  // namespace

RunOutcome RunVerify(const Options& options) {
    VersionCode versionCode;
    if (RunOutcome outcome = FormRunVersionCode(options, versionCode);
        outcome != RunOutcome::Succeeded) {
        return outcome;
    }
    const char* recordsPath = options.verifyPath.c_str();
    std::vector<EncodedRecord> records;
    TextPosition fault;
    if (RunOutcome outcome = ReadRecordsFile(recordsPath, records, fault);
        outcome != RunOutcome::Succeeded) {
        if (outcome == RunOutcome::RecordsMalformed) {
            PrintMalformedRecords(recordsPath, fault);
        }
        return outcome;
    }
    const bool listed = !options.funcsPath.empty();
    FunctionList list;
    if (listed) {
        if (RunOutcome outcome = ReadRunFunctionList(options, list);
            outcome != RunOutcome::Succeeded) {
            return outcome;
        }
    }
    RunProgram program;
    if (RunOutcome outcome = LoadRunProgram(options, listed ? &list : nullptr, program);
        outcome != RunOutcome::Succeeded) {
        return outcome;
    }

    // Nothing looks symbols up from here on: their memory goes before the code is read.
    ReleaseRunSymbols(program);

    // Records and list entries are compared pairwise up to the shorter of the two; records
    // past it are still checked against the executable on their own.
    const std::uint64_t base = program.base;
    CodeExtraction extraction(
        program.image, program.executable, records.size(), [&records, base](std::size_t index) {
            CheckRecord record = DecodeCheckRecord(records[index]);
            return CodeRange{AbsoluteAddress(base, record.offset), record.length};
        });
    int differing = 0;
    std::size_t index = 0;
    CodeHashResult code;
    while (extraction.Next(index, code)) {
        const FunctionEntry* entry = listed && index < list.size() ? &list[index] : nullptr;
        std::vector<std::string> differences =
            CompareRecord(DecodeCheckRecord(records[index]), versionCode, base, entry, code);
        if (differences.empty()) {
            continue;
        }
        ++differing;
        std::string line = "Record " + std::to_string(index);
        if (entry != nullptr) {
            line += " (\"" + entry->text + "\")";
        }
        line += " differs:";
        for (std::size_t i = 0; i < differences.size(); ++i) {
            line += (i == 0 ? " " : "; ") + differences[i];
        }
        std::printf("%s.\n", line.c_str());
    }
    const int count = static_cast<int>(records.size());
    const bool countsAgree = !listed || list.size() == records.size();
    if (!countsAgree) {
        std::printf("Records file holds %d records, function list %d entries.\n", count,
                    static_cast<int>(list.size()));
    }
    std::printf("Verified %d records: %d match, %d differ.\n", count, count - differing, differing);
    return differing == 0 && countsAgree ? RunOutcome::Succeeded : RunOutcome::RecordsDiffer;
}

}  // namespace quorvex
