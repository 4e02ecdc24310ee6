/*
 * Translates the outcome of reading the command line, or of the run that followed, into the exit
 * status RunQuorvex returns, in one switch that keeps no state.
 */
#include "driver/ExitStatus.h"

namespace quorvex {

// The switch has no default label on purpose: a default would silence -Wswitch when an enumerator
// lacks a case. A value that matches no case leaves the switch and gives CommandLineError.
ExitStatus StatusOf(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::Succeeded:
            return ExitStatus::Succeeded;
        case RunOutcome::InvalidSku:
            return ExitStatus::InvalidSku;
        case RunOutcome::VersionFileFailed:
            return ExitStatus::VersionFileFailed;
        case RunOutcome::InvalidVersion:
            return ExitStatus::InvalidVersion;
        case RunOutcome::FunctionListFailed:
            return ExitStatus::FunctionListFailed;
        // Two outcomes share one status, so the status alone does not tell a failed executable
        // from another unreadable file.
        case RunOutcome::ExecutableFailed:
        case RunOutcome::FileUnreadable:
            return ExitStatus::FileFailed;
        case RunOutcome::SymbolsFailed:
            return ExitStatus::SymbolsFailed;
        case RunOutcome::ResolutionFailed:
            return ExitStatus::ResolutionFailed;
        case RunOutcome::ExtractionFailed:
            return ExitStatus::ExtractionFailed;
        case RunOutcome::DummyOutputFailed:
            return ExitStatus::DummyOutputFailed;
        case RunOutcome::OutputFailed:
            return ExitStatus::OutputFailed;
        case RunOutcome::RelativeToMissing:
            return ExitStatus::RelativeToMissing;
        case RunOutcome::RecordsMalformed:
            return ExitStatus::RecordsMalformed;
        case RunOutcome::RecordsDiffer:
            return ExitStatus::RecordsDiffer;
        // The Check outcomes keep names apart from similar ones above: a bad SKU gives
        // CheckSkuInvalid here but InvalidSku near the top, so the two cannot be merged into one
        // case.
        case RunOutcome::CheckTypeInvalid:
            return ExitStatus::CheckTypeInvalid;
        case RunOutcome::CheckVersionInvalid:
            return ExitStatus::CheckVersionInvalid;
        case RunOutcome::CheckSkuInvalid:
            return ExitStatus::CheckSkuInvalid;
        case RunOutcome::CheckAddressNotHex:
            return ExitStatus::CheckAddressNotHex;
        case RunOutcome::CheckAddressTooWide:
            return ExitStatus::CheckAddressTooWide;
        case RunOutcome::CheckLengthNotHex:
            return ExitStatus::CheckLengthNotHex;
        case RunOutcome::CheckLengthTooWide:
            return ExitStatus::CheckLengthTooWide;
        case RunOutcome::CheckValueNotHex:
            return ExitStatus::CheckValueNotHex;
        case RunOutcome::CheckValueTooWide:
            return ExitStatus::CheckValueTooWide;
    }
    // Not reached: every outcome is named above, and -Wswitch keeps it so.
    return ExitStatus::CommandLineError;
}

}  // namespace quorvex
