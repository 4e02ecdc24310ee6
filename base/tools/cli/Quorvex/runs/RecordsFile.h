// Reading a records file, the step that the decode and verify runs share, and the decode
// run (-decode) that prints every record of one.
#pragma once

#include <vector>

#include "records/CheckRecord.h"
#include "records/RecordsText.h"
#include "runs/RunOutcome.h"

namespace quorvex {

// Loads and parses the records file at path; records receives every record before the
// first fault. Prints "Failed to open file '%s'\n" and returns FileUnreadable when the file
// cannot be read. Returns RecordsMalformed with the place of the fault, printing nothing,
// when it does not parse: the caller prints PrintMalformedRecords when it chooses.
RunOutcome ReadRecordsFile(const char* path, std::vector<EncodedRecord>& records,
                           TextPosition& fault);

// "Records file '%s' is malformed at line %d, column %d.\n"
void PrintMalformedRecords(const char* path, TextPosition fault);

// -decode: prints "Record %d:\n" and the dump of every record of the file at path, then
// "Decoded %d records from '%s'.\n". A file that does not parse has the records before
// the fault printed, then the malformed message.
RunOutcome RunDecode(const char* path);

}  // namespace quorvex
