// Reading a records file, the step that the decode and verify runs share, and the decode
// run (-decode) that prints every record of one.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "records/CheckRecord.h"
#include "records/RecordsText.h"
#include "runs/RunOutcome.h"

namespace quorvex {

// How a read of a records file ended, once reader gave step (anything but Record), as
// the run reports it: nothing for End, FileUnreadable for a failed read, RecordsMalformed
// naming the place of the fault.
[[nodiscard]] StepResult EndRecordsFile(const char* path, RecordsTextReader::Step step,
                                        const RecordsTextReader& reader);

// Reads the records file at path in pieces of pieceSize bytes and calls
// onRecord(const EncodedRecord&) for each record as soon as it is read, so that memory
// does not grow with the file: every record before the first fault is handed out, then
// the read fails. Fails with FileUnreadable when the file cannot be opened or read, and
// with RecordsMalformed, naming the place of the fault, when it does not parse.
template <typename OnRecord>
[[nodiscard]] StepResult ReadRecordsFileEach(
    const char* path, OnRecord&& onRecord,
    std::size_t pieceSize = RecordsTextFile::defaultPieceSize) {
    RecordsTextFile source(pieceSize);
    if (!source.Open(path)) {
        return FailStep(RunOutcome::FileUnreadable, OpenFailure(path));
    }
    RecordsTextReader reader(source);
    EncodedRecord record{};
    RecordsTextReader::Step step;
    while ((step = reader.Next(record)) == RecordsTextReader::Step::Record) {
        onRecord(std::as_const(record));
    }
    return EndRecordsFile(path, step, reader);
}

// Reads the records file at path; records receives every record before the first fault.
// Fails as ReadRecordsFileEach does.
[[nodiscard]] StepResult ReadRecordsFile(const char* path, std::vector<EncodedRecord>& records);

// -decode: prints the dump of every record of the file at path as it is read, then the
// count. A file that does not parse has the records before the fault printed, then its
// failure.
RunOutcome RunDecode(const char* path);

}  // namespace quorvex
