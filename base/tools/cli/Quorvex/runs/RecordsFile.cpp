#include "runs/RecordsFile.h"

#include <cstdio>

#include "readers/TextFile.h"

namespace quorvex {

StepResult ReadRecordsFile(const char* path, std::vector<EncodedRecord>& records) {
    TextFile file;
    if (!LoadTextFile(path, file)) {
        return FailStep(RunOutcome::FileUnreadable, OpenFailure(path));
    }
    // To a records file a NUL byte is a stray byte, not an end: it is parsed with the text,
    // and the fault is found where it stands.
    TextPosition fault;
    if (!ParseRecordsText(file.Text(), file.size + (file.endsAtNul ? 1 : 0), records, fault)) {
        return FailStep(
            RunOutcome::RecordsMalformed,
            FailInput("Records file '%s' is malformed at line %lld, column %lld.\n", path,
                      static_cast<long long>(fault.line), static_cast<long long>(fault.column)));
    }
    return std::nullopt;
}

RunOutcome RunDecode(const char* path) {
    std::vector<EncodedRecord> records;
    StepResult read = ReadRecordsFile(path, records);
    if (read && read->outcome == RunOutcome::FileUnreadable) {
        return EndRun(*read);
    }
    for (std::size_t index = 0; index < records.size(); ++index) {
        std::printf("Record %d:\n", static_cast<int>(index));
        PrintRecordDump(DecodeCheckRecord(records[index]));
    }
    if (read) {
        return EndRun(*read);
    }
    std::printf("Decoded %d records from '%s'.\n", static_cast<int>(records.size()), path);
    return RunOutcome::Succeeded;
}

}  // namespace quorvex
