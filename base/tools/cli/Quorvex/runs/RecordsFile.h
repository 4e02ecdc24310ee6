// Reading a records file, the step that the decode and verify runs share, and the decode
// run (-decode) that prints every record of one.
#pragma once

#include <vector>

#include "records/CheckRecord.h"
#include "records/RecordsText.h"
#include "runs/RunOutcome.h"

namespace quorvex {

// Loads and parses the records file at path; records receives every record before the
// first fault. Fails with FileUnreadable when the file cannot be read, and with
// RecordsMalformed, naming the place of the fault, when it does not parse.
[[nodiscard]] StepResult ReadRecordsFile(const char* path, std::vector<EncodedRecord>& records);

// -decode: prints the dump of every record of the file at path, then the count. A file
// that does not parse has the records before the fault printed, then its failure.
RunOutcome RunDecode(const char* path);

}  // namespace quorvex
