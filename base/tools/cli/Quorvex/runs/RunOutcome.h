// How a run ended, in the runs' own terms: success, or which step failed. The runs know
// nothing of process exit statuses; the driver turns every outcome into one.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "readers/Failure.h"

namespace quorvex {

enum class RunOutcome {
    Succeeded,
    // The generation, verify and dummy runs.
    InvalidSku,
    VersionFileFailed,
    InvalidVersion,
    FunctionListFailed,
    ExecutableFailed,
    SymbolsFailed,
    ResolutionFailed,
    ExtractionFailed,
    DummyOutputFailed,
    OutputFailed,
    RelativeToMissing,
    // A file that cannot be read: the file of -crc, or a records file.
    FileUnreadable,
    RecordsMalformed,
    RecordsDiffer,
    // The custom check, one per argument test, in the order they are made.
    CheckTypeInvalid,
    CheckVersionInvalid,
    CheckSkuInvalid,
    CheckAddressNotHex,
    CheckAddressTooWide,
    CheckLengthNotHex,
    CheckLengthTooWide,
    CheckValueNotHex,
    CheckValueTooWide,
    // The driver's own, kept last (a new outcome goes above them): the command line was
    // refused, or a mode whose result is what it prints could not print it.
    CommandLineError,
    StandardOutputFailed,
};

// A step that failed: the outcome it gives its run and the line the run prints for it.
struct RunFailure {
    RunOutcome outcome = RunOutcome::Succeeded;
    std::string message;  // one line, without its line end
};

// What a step returns: nothing when it succeeded, otherwise its failure.
using StepResult = std::optional<RunFailure>;

inline RunFailure FailStep(RunOutcome outcome, InputFailure failure) {
    return {outcome, std::move(failure.message)};
}

// The one place a run prints its failure: the message, then the outcome to end with.
inline RunOutcome EndRun(const RunFailure& failure) {
    PrintLine(failure.message);
    return failure.outcome;
}

}  // namespace quorvex
