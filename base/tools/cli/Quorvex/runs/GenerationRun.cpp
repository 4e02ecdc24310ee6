#include "runs/GenerationRun.h"

#include <cstdio>
#include <vector>

#include "records/RecordsOutput.h"
#include "runs/CodeExtraction.h"
#include "runs/CodeGuard.h"
#include "runs/GenerationSteps.h"

namespace quorvex {
namespace {

// Every step of the run, up to the committed records file.
StepResult Generate(const Options& options, FunctionList& list) {
    VersionCode versionCode;
    if (StepResult failure = FormRunVersionCode(options, versionCode)) {
        return failure;
    }
    if (StepResult failure = ReadRunFunctionList(options, list)) {
        return failure;
    }
    RunProgram program;
    if (StepResult failure = LoadRunProgram(options, &list, program)) {
        return failure;
    }
    if (options.codeOnly) {
        for (const FunctionEntry& entry : list) {
            if (ReadResult failure =
                    CheckCodeRange(program.image, entry.text, entry.address, entry.length)) {
                return FailStep(RunOutcome::ExtractionFailed, std::move(*failure));
            }
        }
    }
    bool relative = !options.relativeTo.empty();

    ReadResult extracted =
        ExtractFunctionCode(list, program.image, program.executable, program.base, relative,
                            versionCode, options.verbose);
    CloseInputFile(program.executable);
    if (extracted) {
        return FailStep(RunOutcome::ExtractionFailed, std::move(*extracted));
    }
    // Nothing looks symbols up from here on: their memory goes before the output is written.
    ReleaseRunSymbols(program);

    OutputFile output;
    if (ReadResult failure = OpenOutput(output, options.outPath.c_str())) {
        return FailStep(RunOutcome::OutputFailed, std::move(*failure));
    }
    // A failed write leaves its error on the stream, which the commit reports.
    WriteCheckRecords(output.Stream(), list.size(), [&list, versionCode](std::size_t index) {
        return EntryRecord(list[index], versionCode);
    });
    if (ReadResult failure = CommitOutput(output)) {
        return FailStep(RunOutcome::OutputFailed, std::move(*failure));
    }
    return std::nullopt;
}

}  // namespace

RunOutcome RunGeneration(const Options& options) {
    FunctionList list;
    if (StepResult failure = Generate(options, list)) {
        return EndRun(*failure);
    }
    std::printf("Generated CRCs for %d functions.\n", static_cast<int>(list.size()));
    return RunOutcome::Succeeded;
}

}  // namespace quorvex
