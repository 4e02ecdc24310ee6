// How a run ended, in the runs' own terms: success, or which step failed. The runs know
// nothing of process exit statuses; the driver turns every outcome into one.
#pragma once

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
};

}  // namespace quorvex
