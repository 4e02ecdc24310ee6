// The process exit statuses, every one of them. Only the driver chooses a status: the runs
// report their outcome and StatusOf names the status it ends the process with.
#pragma once

#include "runs/RunOutcome.h"

namespace quorvex {

enum class ExitStatus : int {
    CommandLineError = -1,  // followed by the usage banner; shows as 255
    Succeeded = 0,
    InvalidSku = 1,
    VersionFileFailed = 2,
    InvalidVersion = 3,
    FunctionListFailed = 4,
    FileFailed = 5,  // the executable, a records file or the file of -crc
    SymbolsFailed = 6,
    ResolutionFailed = 7,
    ExtractionFailed = 8,
    DummyOutputFailed = 9,
    OutputFailed = 10,
    RelativeToMissing = 11,
    RecordsMalformed = 12,
    RecordsDiffer = 13,
    // A mode whose result is what it prints could not print it: standard output was
    // closed at start, or a write to it or its flush failed. Nothing can say so.
    StandardOutputFailed = 14,

    // The custom check's own statuses, which give 1 to 9 meanings of their own.
    CheckTypeInvalid = 1,
    CheckVersionInvalid = 2,
    CheckSkuInvalid = 3,
    CheckAddressNotHex = 4,
    CheckAddressTooWide = 5,
    CheckLengthNotHex = 6,
    CheckLengthTooWide = 7,
    CheckValueNotHex = 8,
    CheckValueTooWide = 9,
};

ExitStatus StatusOf(RunOutcome outcome);

}  // namespace quorvex
