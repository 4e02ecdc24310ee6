// The verify run (-verify): does a records file still match the executable? It reads the
// generation run's inputs with the generation run's own steps, then recomputes every
// record from the executable and, with a function list, compares each record with its
// function. What it finds is kept in a plain result as it prints it, for the reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/CheckRecord.h"
#include "runs/Options.h"
#include "runs/RunOutcome.h"

namespace quorvex {

// One thing that differs between a record and the inputs.
enum class DifferenceKind {
    VersionCode,      // recorded, current: the run's version code
    Offset,           // recorded, current: the offset of the list's entry
    OffsetTooLarge,   // recorded, current: the entry's offset, 64-bit, beyond 32 bits' reach
    Length,           // recorded, current: the length of the list's entry
    NoProgramHeader,  // address: no program header holds it
    Unreadable,       // address, length: the file does not hold these bytes
    Hash,             // recorded, current: the hash of the bytes now
};

struct RecordDifference {
    DifferenceKind kind = DifferenceKind::VersionCode;
    std::uint32_t recorded = 0;
    std::uint64_t current = 0;
    std::uint64_t address = 0;
    std::uint32_t length = 0;
};

// One record of the file, in file order.
struct RecordOutcome {
    std::size_t index = 0;
    std::optional<std::string> function;        // the list entry it was compared with
    std::vector<RecordDifference> differences;  // in the order its line names them; none: a match
};

// A line the run prints beside the records. RecordsFile notes say that the records file as
// a whole does not match (the run differs whatever its records do); hints only inform.
enum class NoteKind { RecordsFile, Hint };

struct VerifyNote {
    NoteKind kind = NoteKind::Hint;
    std::string text;  // without its line end
};

// The run's version code and the two values it was formed from.
struct VerifyVersion {
    VersionCode code = 0;
    std::uint32_t gameVersion = 0;
    std::uint32_t sku = 0;
};

// What a verify run found: the gate it was (its records file and executable as given, and
// its version once formed), and either the failure of a step before any record was
// compared, or every record's outcome and the notes, in the order printed.
struct VerifyResult {
    std::string recordsFile;
    std::string executable;
    std::optional<VerifyVersion> version;
    std::optional<std::string> failure;        // the failed step's message, without its line end
    std::optional<std::size_t> functionCount;  // with a function list
    std::vector<RecordOutcome> records;
    std::vector<VerifyNote> notes;
};

// Runs the verification of options.verifyPath with options that have passed the
// command-line tests, and fills result. Prints one line per record that differs, the
// counts when they disagree with the list, a hint when no record holds the run's version
// code, a line when a records file checked without a list holds no records, then the
// counts of the records that match and differ. Returns Succeeded when every record
// matches (and the counts agree, and without a list there is a record), RecordsDiffer
// otherwise, or the outcome of the step that failed, after printing its failure and
// keeping it in result.
RunOutcome RunVerify(const Options& options, VerifyResult& result);

// How a record's line names it: "Record %d", with " (\"%s\")" and the entry's text when it
// was compared with a list entry.
std::string NameRecord(const RecordOutcome& record);

// What a differing record's line says after "differs: ": a clause per difference, joined
// by "; ", and a full stop.
std::string DescribeDifferences(const RecordOutcome& record);

}  // namespace quorvex
