// The process exit statuses, every one of them, in one table: the status each run outcome
// ends the process with. Only the driver chooses a status, and only from this table; the
// runs report their outcome.
#pragma once

#include <cstddef>
#include <iterator>

#include "runs/RunOutcome.h"

namespace quorvex {

struct OutcomeStatus {
    RunOutcome outcome;
    int status;
};

// One row per outcome, in the order of RunOutcome.
inline constexpr OutcomeStatus statusTable[] = {
    {RunOutcome::Succeeded, 0},
    {RunOutcome::InvalidSku, 1},
    {RunOutcome::VersionFileFailed, 2},
    {RunOutcome::InvalidVersion, 3},
    {RunOutcome::FunctionListFailed, 4},
    // 5: a file that cannot be read: the executable, a records file or the file of -crc.
    {RunOutcome::ExecutableFailed, 5},
    {RunOutcome::SymbolsFailed, 6},
    {RunOutcome::ResolutionFailed, 7},
    {RunOutcome::ExtractionFailed, 8},
    {RunOutcome::DummyOutputFailed, 9},
    {RunOutcome::OutputFailed, 10},
    {RunOutcome::RelativeToMissing, 11},
    {RunOutcome::FileUnreadable, 5},
    {RunOutcome::RecordsMalformed, 12},
    {RunOutcome::RecordsDiffer, 13},
    // The custom check's own statuses, which give 1 to 9 meanings of their own.
    {RunOutcome::CheckTypeInvalid, 1},
    {RunOutcome::CheckVersionInvalid, 2},
    {RunOutcome::CheckSkuInvalid, 3},
    {RunOutcome::CheckAddressNotHex, 4},
    {RunOutcome::CheckAddressTooWide, 5},
    {RunOutcome::CheckLengthNotHex, 6},
    {RunOutcome::CheckLengthTooWide, 7},
    {RunOutcome::CheckValueNotHex, 8},
    {RunOutcome::CheckValueTooWide, 9},
    // -1: a command-line error, followed by the usage banner; shows as 255.
    {RunOutcome::CommandLineError, -1},
    // 14: a mode whose result is what it prints could not print it: standard output was
    // closed at start, or a write to it or its flush failed. Nothing can say so.
    {RunOutcome::StandardOutputFailed, 14},
};

// Every outcome has its row, at its own place: the table is RunOutcome in order, up to the
// last enumerator, StandardOutputFailed.
constexpr bool CoversEveryOutcomeInOrder() {
    for (std::size_t index = 0; index < std::size(statusTable); ++index) {
        if (statusTable[index].outcome != static_cast<RunOutcome>(index)) {
            return false;
        }
    }
    return std::size(statusTable) == static_cast<std::size_t>(RunOutcome::StandardOutputFailed) + 1;
}
static_assert(CoversEveryOutcomeInOrder(), "statusTable lists every RunOutcome in order");

// The status outcome ends the process with.
constexpr int StatusOf(RunOutcome outcome) {
    return statusTable[static_cast<std::size_t>(outcome)].status;
}

}  // namespace quorvex
