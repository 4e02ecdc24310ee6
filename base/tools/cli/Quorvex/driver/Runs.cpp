#include "driver/Runs.h"

#include <optional>
#include <string>
#include <utility>

#include "driver/ExitStatus.h"
#include "driver/Help.h"
#include "platform/FileIdentity.h"
#include "platform/RunFacts.h"
#include "platform/StandardStreams.h"
#include "runs/DummyRecords.h"
#include "runs/GenerationRun.h"
#include "runs/VerifyReports.h"
#include "runs/VerifyRun.h"

namespace quorvex {
namespace {

// A file the run reads, or the other report, that a report must not replace.
struct NamedFile {
    const std::string* path;
    const char* kind;  // as the refusal names it
};

// The refusal of the first report that names a file the run reads or the other report:
// the same file when both exist, else the same name. A report to a character device
// (/dev/null) replaces nothing, and is let through.
std::optional<std::string> FindReportClash(const Options& options) {
    const std::string* reports[] = {options.junitPath ? &*options.junitPath : nullptr,
                                    options.jsonPath ? &*options.jsonPath : nullptr};
    if (options.jsonFirst) {
        std::swap(reports[0], reports[1]);
    }
    for (int index = 0; index < 2; ++index) {
        const std::string* report = reports[index];
        if (report == nullptr) {
            continue;
        }
        const FileIdentity identity = IdentifyFile(report->c_str());
        if (identity.characterDevice) {
            continue;
        }
        const NamedFile files[] = {
            {&options.verifyPath, "the records file"}, {&options.elfPath, "the executable"},
            {&options.funcsPath, "the function list"}, {&options.versionPath, "the version file"},
            {&options.symPath, "a symbol file"},       {&options.mapPath, "a symbol file"},
            {reports[1 - index], "the other report"},
        };
        for (const NamedFile& file : files) {
            if (file.path == nullptr || file.path->empty()) {
                continue;  // not given (an empty report name is refused on its own)
            }
            const FileIdentity other = IdentifyFile(file.path->c_str());
            const bool same =
                identity.found && other.found ? SameFile(identity, other) : *file.path == *report;
            if (same) {
                return "Report file '" + *report + "' is also " + file.kind + " of this run.\n";
            }
        }
    }
    return std::nullopt;
}

// Before anything is read, no report may name what the run reads or the other report. The
// reports follow the run's own lines, whatever its result, and a report that cannot be
// written ends the run with the output file's status.
RunOutcome StartVerify(const Options& options) {
    if (std::optional<std::string> clash = FindReportClash(options)) {
        return FailCommandLine(clash->c_str());
    }
    const ClockReading start = ReadClock();
    VerifyResult result;
    RunOutcome outcome = RunVerify(options, result);
    RunMoment moment;
    moment.startUtcSeconds = start.utcSeconds;
    moment.tookNanoseconds = ReadClock().steadyNanoseconds - start.steadyNanoseconds;
    moment.hostName = HostName();
    if (!WriteVerifyReports(options, result, StatusOf(outcome), moment)) {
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
