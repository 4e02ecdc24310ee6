#include "runs/RecordsFile.h"

#include <cstdio>

#include "platform/StandardStreams.h"
#include "readers/TextFile.h"

namespace quorvex {

RunOutcome ReadRecordsFile(const char* path, std::vector<EncodedRecord>& records,
                           TextPosition& fault) {
    TextFile file;
    if (!LoadTextFile(path, file)) {
        PrintOpenFailure(path);
        return RunOutcome::FileUnreadable;
    }
    // To a records file a NUL byte is a stray byte, not an end: it is parsed with the text,
    // and the fault is found where it stands.
    if (!ParseRecordsText(file.Text(), file.size + (file.endsAtNul ? 1 : 0), records, fault)) {
        return RunOutcome::RecordsMalformed;
    }
    return RunOutcome::Succeeded;
}

void PrintMalformedRecords(const char* path, TextPosition fault) {
    PrintInputFailure("Records file '%s' is malformed at line %lld, column %lld.\n", path,
                      static_cast<long long>(fault.line), static_cast<long long>(fault.column));
}

RunOutcome RunDecode(const char* path) {
    std::vector<EncodedRecord> records;
    TextPosition fault;
    RunOutcome outcome = ReadRecordsFile(path, records, fault);
    if (outcome == RunOutcome::FileUnreadable) {
        return outcome;
    }
    for (std::size_t index = 0; index < records.size(); ++index) {
        std::printf("Record %d:\n", static_cast<int>(index));
        PrintRecordDump(DecodeCheckRecord(records[index]));
    }
    if (outcome == RunOutcome::RecordsMalformed) {
        PrintMalformedRecords(path, fault);
        return outcome;
    }
    std::printf("Decoded %d records from '%s'.\n", static_cast<int>(records.size()), path);
    return RunOutcome::Succeeded;
}

}  // namespace quorvex
