#include "driver/Runs.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// A file the run reads, or another file it writes, that an output must not replace.
struct NamedFile {
    const std::string* path;
    const char* kind;  // as the refusal names it
};

// The files every run that reads a program reads, as a refusal names them.
std::vector<NamedFile> RunInputs(const Options& options) {
    return {{&options.elfPath, "the executable"},
            {&options.funcsPath, "the function list"},
            {&options.versionPath, "the version file"},
            {&options.symPath, "a symbol file"},
            {&options.mapPath, "a symbol file"}};
}

// The first of files that is the file output names: the same file when both exist, else
// the same name; null when there is none. A file not given is skipped (an empty output
// name is refused on its own).
const NamedFile* FindSameFile(const std::string& output, const FileIdentity& identity,
                              const std::vector<NamedFile>& files) {
    for (const NamedFile& file : files) {
        if (file.path == nullptr || file.path->empty()) {
            continue;
        }
        const FileIdentity other = IdentifyFile(file.path->c_str());
        const bool same =
            identity.found && other.found ? SameFile(identity, other) : *file.path == output;
        if (same) {
            return &file;
        }
    }
    return nullptr;
}

// The refusal of the first report that names a file the run reads or the other report.
// A report to a character device (/dev/null) replaces nothing, and is let through.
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
        std::vector<NamedFile> files{{&options.verifyPath, "the records file"}};
        const std::vector<NamedFile> inputs = RunInputs(options);
        files.insert(files.end(), inputs.begin(), inputs.end());
        files.push_back({reports[1 - index], "the other report"});
        if (const NamedFile* file = FindSameFile(*report, identity, files)) {
            return "Report file '" + *report + "' is also " + file->kind + " of this run.\n";
        }
    }
    return std::nullopt;
}

// Whether two outputs name one file: the same name, the same file, or, for a file not
// there yet, the same last name in the same folder.
bool SameOutput(const std::string& first, const std::string& second) {
    if (first == second) {
        return true;
    }
    const FileIdentity a = IdentifyFile(first.c_str());
    const FileIdentity b = IdentifyFile(second.c_str());
    if (a.found || b.found) {
        return SameFile(a, b);
    }
    return SamePlace(PlaceOfFile(first.c_str()), PlaceOfFile(second.c_str()));
}

// The refusal of the first output of a generation run, in command-line order, that names
// an earlier output, or, for an -alsoSku file, a file the run reads. An output to a
// character device (/dev/null) replaces nothing, and is let through.
std::optional<std::string> FindOutputClash(const Options& options) {
    std::vector<const std::string*> outputs{&options.outPath};
    for (const AlsoSku& also : options.alsoSkus) {
        outputs.push_back(&also.outPath);
    }
    const std::vector<NamedFile> inputs = RunInputs(options);
    for (std::size_t index = 1; index < outputs.size(); ++index) {
        const std::string& output = *outputs[index];
        const FileIdentity identity = IdentifyFile(output.c_str());
        if (identity.characterDevice) {
            continue;
        }
        for (std::size_t earlier = 0; earlier < index; ++earlier) {
            if (SameOutput(*outputs[earlier], output)) {
                return "Output file '" + output + "' is named twice.\n";
            }
        }
        if (const NamedFile* file = FindSameFile(output, identity, inputs)) {
            return "Output file '" + output + "' is also " + file->kind + " of this run.\n";
        }
    }
    return std::nullopt;
}

// Before anything is read, no two outputs may name one file, and no -alsoSku file may name
// what the run reads (-out is not held to that, as it never was).
RunOutcome StartGeneration(const Options& options) {
    if (std::optional<std::string> clash = FindOutputClash(options)) {
        return FailCommandLine(clash->c_str());
    }
    return RunGeneration(options);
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
            return StartGeneration(options);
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
