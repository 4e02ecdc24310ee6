#include "runs/GenerationRun.h"

#include <cstdio>
#include <vector>

#include "records/OutputFile.h"
#include "runs/CodeExtraction.h"
#include "runs/GenerationSteps.h"

namespace quorvex {

RunOutcome RunGeneration(const Options& options) {
    VersionCode versionCode;
    if (RunOutcome outcome = FormRunVersionCode(options, versionCode);
        outcome != RunOutcome::Succeeded) {
        return outcome;
    }
    FunctionList list;
    if (RunOutcome outcome = ReadRunFunctionList(options, list); outcome != RunOutcome::Succeeded) {
        return outcome;
    }
    RunProgram program;
    if (RunOutcome outcome = LoadRunProgram(options, &list, program);
        outcome != RunOutcome::Succeeded) {
        return outcome;
    }
    bool relative = !options.relativeTo.empty();

    bool extracted = ExtractFunctionCode(list, program.image, program.executable, program.base,
                                         relative, versionCode, options.verbose);
    CloseInputFile(program.executable);
    if (!extracted) {
        return RunOutcome::ExtractionFailed;
    }
    // Nothing looks symbols up from here on: their memory goes before the output is written.
    ReleaseRunSymbols(program);

    OutputFile output;
    if (!output.Open(options.outPath.c_str())) {
        return RunOutcome::OutputFailed;
    }
    if (!WriteCheckRecords(list, versionCode, output)) {
        return RunOutcome::OutputFailed;
    }
    std::printf("Generated CRCs for %d functions.\n", static_cast<int>(list.size()));
    return RunOutcome::Succeeded;
}

}  // namespace quorvex
