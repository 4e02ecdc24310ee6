#include "runs/GenerationRun.h"

#include <cstdio>
#include <vector>

#include "records/OutputFile.h"
#include "runs/CodeExtraction.h"
#include "runs/GenerationSteps.h"
#include "runs/Resolution.h"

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
    InputFile executable;
    ElfImage image;
    if (RunOutcome outcome = OpenRunExecutable(options, executable, image);
        outcome != RunOutcome::Succeeded) {
        return outcome;
    }
    // The table's names point into symbolText, which therefore outlives every entry.
    TextFile symbolText;
    SymbolTable table;
    if (RunOutcome outcome = ReadRunSymbols(options, symbolText, table);
        outcome != RunOutcome::Succeeded) {
        return outcome;
    }
    if (!ResolveFunctions(list, table)) {
        return RunOutcome::ResolutionFailed;
    }
    std::uint64_t base = 0;
    if (RunOutcome outcome = FindRunBase(options, table, base); outcome != RunOutcome::Succeeded) {
        return outcome;
    }
    bool relative = !options.relativeTo.empty();

    bool extracted =
        ExtractFunctionCode(list, image, executable, base, relative, versionCode, options.verbose);
    CloseInputFile(executable);
    if (!extracted) {
        return RunOutcome::ExtractionFailed;
    }
    // Nothing looks symbols up from here on: release the table, then the text its names
    // point into, before the output is written.
    table.Clear();
    ReleaseTextFile(symbolText);

    // The records of a large list make megabytes of text: a large stream buffer writes them
    // in a few system calls instead of thousands. It outlives the stream, which Commit or
    // the output's destructor closes.
    std::vector<char> outputBuffer(std::size_t{1} << 20);
    OutputFile output;
    if (!output.Open(options.outPath.c_str())) {
        return RunOutcome::OutputFailed;
    }
    std::setvbuf(output.Stream(), outputBuffer.data(), _IOFBF, outputBuffer.size());
    if (!WriteCheckRecords(list, versionCode, output)) {
        return RunOutcome::OutputFailed;
    }
    std::printf("Generated CRCs for %d functions.\n", static_cast<int>(list.size()));
    return RunOutcome::Succeeded;
}

}  // namespace quorvex
