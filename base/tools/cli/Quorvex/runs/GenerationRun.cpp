#include "runs/GenerationRun.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "records/RecordsOutput.h"
#include "runs/CodeExtraction.h"
#include "runs/CodeGuard.h"
#include "runs/GenerationSteps.h"

namespace quorvex {
namespace {

// Writes the records of list for each version code to its output, codes[0] to outputs[0]
// and so on, then commits them in that order. Every output is opened before any is
// written, and every one is written before any is committed: the temporary files first,
// then the targets written directly, so that a device or a pipe gets its bytes only once
// every file has them. A file that cannot be opened or written ends the run with its
// message before anything is committed; a commit that fails ends it at once, the files
// committed before it staying and the rest discarded.
StepResult WriteRecordsFiles(const FunctionList& list, const std::vector<VersionCode>& codes,
                             const std::vector<const char*>& paths) {
    const std::size_t count = codes.size();
    std::unique_ptr<OutputFile[]> outputs = std::make_unique<OutputFile[]>(count);
    for (std::size_t index = 0; index < count; ++index) {
        if (ReadResult failure = OpenOutput(outputs[index], paths[index])) {
            return FailStep(RunOutcome::OutputFailed, std::move(*failure));
        }
    }
    for (const bool direct : {false, true}) {
        // Written side by side, record by record: a record's text is formatted once.
        std::vector<std::FILE*> streams;
        std::vector<VersionCode> streamCodes;
        std::vector<OutputFile*> written;
        for (std::size_t index = 0; index < count; ++index) {
            if (outputs[index].WritesTarget() == direct) {
                streams.push_back(outputs[index].Stream());
                streamCodes.push_back(codes[index]);
                written.push_back(&outputs[index]);
            }
        }
        // A failed write leaves its error on the stream, which the flush reports.
        WriteCheckRecordsForCodes(streams, streamCodes, list.size(), [&list](std::size_t entry) {
            return EntryRecord(list[entry], 0);
        });
        for (OutputFile* output : written) {
            if (ReadResult failure = FlushOutput(*output)) {
                return FailStep(RunOutcome::OutputFailed, std::move(*failure));
            }
        }
    }
    for (std::size_t index = 0; index < count; ++index) {
        if (ReadResult failure = CommitOutput(outputs[index])) {
            return FailStep(RunOutcome::OutputFailed, std::move(*failure));
        }
    }
    return std::nullopt;
}

// Every step of the run, up to the committed records file.
StepResult Generate(const Options& options, FunctionList& list) {
    VersionCode versionCode;
    std::vector<VersionCode> alsoCodes;
    if (StepResult failure = FormRunVersionCode(options, versionCode, &alsoCodes)) {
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

    std::vector<VersionCode> codes{versionCode};
    codes.insert(codes.end(), alsoCodes.begin(), alsoCodes.end());
    std::vector<const char*> paths{options.outPath.c_str()};
    for (const AlsoSku& also : options.alsoSkus) {
        paths.push_back(also.outPath.c_str());
    }
    if (StepResult failure = WriteRecordsFiles(list, codes, paths)) {
        return failure;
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
