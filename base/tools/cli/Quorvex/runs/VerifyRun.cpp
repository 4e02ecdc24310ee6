#include "runs/VerifyRun.h"

#include <cstdio>
#include <string>
#include <vector>

#include "readers/PortableText.h"
#include "runs/CodeExtraction.h"
#include "runs/CodeGuard.h"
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
std::string Differs(const char* what, std::uint32_t recorded, std::uint64_t current,
                    const char* where) {
    return std::string(what) + " " + Hex32(recorded) + " recorded, " +
           Hex32(static_cast<std::uint32_t>(current)) + " " + where;
}

// The clause of a record's line for one difference.
std::string DescribeDifference(const RecordDifference& difference) {
    switch (difference.kind) {
        case DifferenceKind::VersionCode:
            return Differs("version code", difference.recorded, difference.current, "now");
        case DifferenceKind::Offset:
            return Differs("offset", difference.recorded, difference.current,
                           "in the function list");
        case DifferenceKind::OffsetTooLarge:
            return "offset " + Hex32(difference.recorded) + " recorded, " +
                   Hex64(difference.current) + " in the function list, which is too large";
        case DifferenceKind::Length:
            return Differs("length", difference.recorded, difference.current,
                           "in the function list");
        case DifferenceKind::NoProgramHeader:
            return "address " + Hex64(difference.address) + " not held by any program header";
        case DifferenceKind::Unreadable:
            return Hex32(difference.length) + " bytes at address " + Hex64(difference.address) +
                   " cannot be read from the executable";
        case DifferenceKind::Hash:
            return Differs("hash", difference.recorded, difference.current, "now");
    }
    return {};
}

RecordDifference RecordedAndCurrent(DifferenceKind kind, std::uint32_t recorded,
                                    std::uint64_t current) {
    RecordDifference difference;
    difference.kind = kind;
    difference.recorded = recorded;
    difference.current = current;
    return difference;
}

// What differs between one record and the inputs, in field order; empty when the record
// matches. code is what the executable gives for the record's range.
std::vector<RecordDifference> CompareRecord(const CheckRecord& record, VersionCode versionCode,
                                            std::uint64_t base, const FunctionEntry* entry,
                                            const CodeHashResult& code) {
    std::vector<RecordDifference> differences;
    if (record.versionCode != versionCode) {
        differences.push_back(
            RecordedAndCurrent(DifferenceKind::VersionCode, record.versionCode, versionCode));
    }
    if (entry != nullptr) {
        std::int64_t offset = 0;
        if (!ComputeRecordOffset(entry->address, base, offset)) {
            differences.push_back(RecordedAndCurrent(DifferenceKind::OffsetTooLarge, record.offset,
                                                     static_cast<std::uint64_t>(offset)));
        } else if (record.offset != static_cast<std::uint32_t>(offset)) {
            differences.push_back(RecordedAndCurrent(DifferenceKind::Offset, record.offset,
                                                     static_cast<std::uint32_t>(offset)));
        }
        if (record.length != entry->length) {
            differences.push_back(
                RecordedAndCurrent(DifferenceKind::Length, record.length, entry->length));
        }
    }
    RecordDifference atAddress;
    atAddress.address = AbsoluteAddress(base, record.offset);
    atAddress.length = record.length;
    switch (code.outcome) {
        case CodeHashOutcome::NoProgramHeader:
            atAddress.kind = DifferenceKind::NoProgramHeader;
            differences.push_back(atAddress);
            break;
        case CodeHashOutcome::Unreadable:
            atAddress.kind = DifferenceKind::Unreadable;
            differences.push_back(atAddress);
            break;
        case CodeHashOutcome::Hashed:
            if (record.hash != code.hash) {
                differences.push_back(
                    RecordedAndCurrent(DifferenceKind::Hash, record.hash, code.hash));
            }
            break;
    }
    return differences;
}

// Prints a line beside the records and keeps it among the result's notes.
void PrintNote(VerifyResult& result, NoteKind kind, std::string text) {
    PrintLine(text);
    result.notes.push_back({kind, std::move(text)});
}

// Every step of the run; the outcome Succeeded or RecordsDiffer once records were compared.
StepResult CompareRecordsFile(const Options& options, VerifyResult& result, RunOutcome& compared) {
    VersionCode versionCode;
    if (StepResult failure = FormRunVersionCode(options, versionCode)) {
        return failure;
    }
    result.version = VerifyVersion{versionCode, static_cast<std::uint32_t>(versionCode & 0xFFFF),
                                   static_cast<std::uint32_t>(*options.sku)};
    const char* recordsPath = options.verifyPath.c_str();
    std::vector<EncodedRecord> records;
    if (StepResult failure = ReadRecordsFile(recordsPath, records)) {
        return failure;
    }
    const bool listed = !options.funcsPath.empty();
    FunctionList list;
    if (listed) {
        if (StepResult failure = ReadRunFunctionList(options, list)) {
            return failure;
        }
        result.functionCount = list.size();
    }
    RunProgram program;
    if (StepResult failure = LoadRunProgram(options, listed ? &list : nullptr, program)) {
        return failure;
    }

    // Nothing looks symbols up from here on: their memory goes before the code is read.
    ReleaseRunSymbols(program);

    // Each record decoded once: the extraction reads its range, the comparison its fields.
    std::vector<CheckRecord> decodedRecords;
    decodedRecords.reserve(records.size());
    for (const EncodedRecord& encoded : records) {
        decodedRecords.push_back(DecodeCheckRecord(encoded));
    }
    std::vector<EncodedRecord>().swap(records);

    const std::uint64_t base = program.base;
    if (options.codeOnly) {
        for (std::size_t index = 0; index < decodedRecords.size(); ++index) {
            const CheckRecord& record = decodedRecords[index];
            const std::string name = listed && index < list.size()
                                         ? list[index].text
                                         : "Record " + std::to_string(index);
            if (ReadResult failure = CheckCodeRange(
                    program.image, name, AbsoluteAddress(base, record.offset), record.length)) {
                return FailStep(RunOutcome::ExtractionFailed, std::move(*failure));
            }
        }
    }

    // Records and list entries are compared pairwise up to the shorter of the two; records
    // past it are still checked against the executable on their own.
    CodeExtraction extraction(
        program.image, program.executable, decodedRecords.size(),
        [&decodedRecords, base](std::size_t index) {
            const CheckRecord& record = decodedRecords[index];
            return CodeRange{AbsoluteAddress(base, record.offset), record.length};
        });
    result.records.reserve(decodedRecords.size());
    int differing = 0;
    bool versionCodeHeld = false;
    std::size_t index = 0;
    CodeHashResult code;
    while (extraction.Next(index, code)) {
        FunctionEntry* entry = listed && index < list.size() ? &list[index] : nullptr;
        const CheckRecord& decoded = decodedRecords[index];
        versionCodeHeld = versionCodeHeld || decoded.versionCode == versionCode;
        RecordOutcome& record = result.records.emplace_back();
        record.index = index;
        if (entry != nullptr) {
            // Nothing reads the entry's text after this, so the outcome takes it over.
            record.function = std::move(entry->text);
        }
        record.differences = CompareRecord(decoded, versionCode, base, entry, code);
        if (record.differences.empty()) {
            continue;
        }
        ++differing;
        std::printf("%s differs: %s\n", NameRecord(record).c_str(),
                    DescribeDifferences(record).c_str());
    }
    const int count = static_cast<int>(decodedRecords.size());
    const bool countsAgree = !listed || list.size() == decodedRecords.size();
    if (!countsAgree) {
        PrintNote(result, NoteKind::RecordsFile,
                  FormatLine("Records file holds %d records, function list %d entries.\n", count,
                             static_cast<int>(list.size())));
    }
    // Records that all differ in their version code were most likely made for other
    // inputs, or by a tool built with other settings, whose records decode to other values.
    if (!decodedRecords.empty() && !versionCodeHeld) {
        PrintNote(result, NoteKind::Hint,
                  FormatLine("No record holds this run's version code 0x%08x: the records are for "
                             "another version or SKU, or were made by a build with other "
                             "settings (compare quorvex --version).\n",
                             versionCode));
    }
    // Without a list nothing else tells a records file cut to nothing from a good one. With
    // a list the count line does, and an empty file beside an empty list is a match.
    const bool emptyAlone = !listed && decodedRecords.empty();
    if (emptyAlone) {
        PrintNote(result, NoteKind::RecordsFile,
                  FormatLine("Records file '%s' holds no records.\n", recordsPath));
    }
    std::printf("Verified %d records: %d match, %d differ.\n", count, count - differing, differing);
    compared = differing == 0 && countsAgree && !emptyAlone ? RunOutcome::Succeeded
                                                            : RunOutcome::RecordsDiffer;
    return std::nullopt;
}

}  // namespace

RunOutcome RunVerify(const Options& options, VerifyResult& result) {
    result.recordsFile = options.verifyPath;
    result.executable = options.elfPath;
    RunOutcome compared = RunOutcome::Succeeded;
    if (StepResult failure = CompareRecordsFile(options, result, compared)) {
        result.failure = failure->message;
        return EndRun(*failure);
    }
    return compared;
}

std::string NameRecord(const RecordOutcome& record) {
    std::string name = "Record " + std::to_string(record.index);
    if (record.function) {
        name += " (\"" + *record.function + "\")";
    }
    return name;
}

std::string DescribeDifferences(const RecordOutcome& record) {
    std::string text;
    for (const RecordDifference& difference : record.differences) {
        text += (text.empty() ? "" : "; ") + DescribeDifference(difference);
    }
    return text + ".";
}

}  // namespace quorvex
