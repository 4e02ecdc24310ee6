/*
 * Turns the end of a records read into a run result, and offers two uses of that read: collecting
 * the records or printing them. Both pass a callback to ReadRecordsFileEach, which ends through
 * EndRecordsFile. Records before a fault have therefore been collected or printed by the time the
 * failure is returned.
 */
#include "runs/RecordsFile.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace quorvex {

StepResult EndRecordsFile(const char* path, RecordsTextReader::Step step,
                          const RecordsTextReader& reader) {
    switch (step) {
        case RecordsTextReader::Step::Malformed: {
            const TextPosition fault = reader.Fault();
            return FailStep(RunOutcome::RecordsMalformed,
                            FailInput("Records file '%s' is malformed at line %lld, column %lld.\n",
                                      path, static_cast<long long>(fault.line),
                                      static_cast<long long>(fault.column)));
        }
        case RecordsTextReader::Step::Unreadable:
            return FailStep(RunOutcome::FileUnreadable, OpenFailure(path));
        case RecordsTextReader::Step::Record:
        case RecordsTextReader::Step::End:
            break;
    }
    return std::nullopt;
}

StepResult ReadRecordsFile(const char* path, std::vector<EncodedRecord>& records) {
    // Cleared first, so that even a file that cannot be opened leaves no records from an earlier
    // read.
    records.clear();
    return ReadRecordsFileEach(
        path, [&records](const EncodedRecord& record) { records.push_back(record); });
}

RunOutcome RunDecode(const char* path) {
    // Counted in 64 bits and printed as an int, as "%d" of the count always was.
    std::uint64_t index = 0;
    StepResult read = ReadRecordsFileEach(path, [&index](const EncodedRecord& record) {
        // "Record %d:\n", formed by hand as the dump after it is.
        char line[32] = "Record ";
        // Numbering starts at 0, and the increment leaves index equal to the count for the closing
        // line. An int takes at most 11 characters, so it fits in the 13 given here.
        char* end = std::to_chars(line + 7, line + 20, static_cast<int>(index++)).ptr;
        *end++ = ':';
        *end++ = '\n';
        // The buffer is written by length: the first heading, "Record 0:" and its newline, is 10
        // bytes.
        std::fwrite(line, 1, static_cast<std::size_t>(end - line), stdout);
        PrintRecordDump(DecodeCheckRecord(record));
    });
    if (read) {
        return EndRun(*read);
    }
    std::printf("Decoded %d records from '%s'.\n", static_cast<int>(index), path);
    return RunOutcome::Succeeded;
}

}  // namespace quorvex
