#include "driver/Runs.h"

#include "driver/ExitStatus.h"
#include "driver/Help.h"
#include "platform/StandardStreams.h"
#include "runs/DummyRecords.h"
#include "runs/GenerationRun.h"
#include "runs/VerifyReports.h"
#include "runs/VerifyRun.h"

namespace quorvex {
namespace {

// The reports follow the run's own lines, whatever its result, and a report that cannot be
// written ends the run with the output file's status.
RunOutcome StartVerify(const Options& options) {
    VerifyResult result;
    RunOutcome outcome = RunVerify(options, result);
    if (!WriteVerifyReports(options, result, StatusOf(outcome))) {
        outcome = RunOutcome::OutputFailed;
    }
    return FinishPrintedResult(outcome);
}

RunOutcome StartDummy(const Options& options) {
    bool noRange = options.rangeMin == 0 && options.rangeMax == 0;
    bool validRange =
        options.rangeMin < options.rangeMax && options.rangeMax - options.rangeMin >= 0x100;
    if (!noRange && !validRange) {
        return FailCommandLine(
            "Invalid address range - Min must be < max, and range must be >= 256 bytes\n");
    }
    if (options.dummyCount < 0) {
        return FailCommandLine("Invalid dummy CRC count - count must be >= 0\n");
    }
    return RunDummy(options);
}

}  // namespace

RunOutcome StartRun(Run run, const Options& options) {
    switch (run) {
        case Run::Generation:
            return RunGeneration(options);
        case Run::Dummy:
            return StartDummy(options);
        case Run::Verify:
            return StartVerify(options);
    }
    // Not reached: every run is named above, and -Wswitch keeps it so.
    return RunOutcome::CommandLineError;
}

RunOutcome FinishPrintedResult(RunOutcome outcome) {
    return FinishStandardOutput() ? outcome : RunOutcome::StandardOutputFailed;
}

}  // namespace quorvex
