#include "runs/GenerationRun.h"

#include <cstdio>
#include <vector>

#include "platform/InputFile.h"
#include "readers/ElfImage.h"
#include "readers/FunctionList.h"
#include "readers/MapFile.h"
#include "readers/SymFile.h"
#include "readers/SymbolTable.h"
#include "readers/TextFile.h"
#include "readers/VersionFile.h"
#include "records/CheckRecord.h"
#include "records/OutputFile.h"
#include "runs/CodeExtraction.h"
#include "runs/Resolution.h"
#include "runs/VersionStep.h"

namespace quorvex {

RunOutcome RunGeneration(const Options& options) {
    if (static_cast<std::uint32_t>(options.sku) > 65535) {
        std::printf("Invalid SKU, %d. SKU must be 0..65535\n", options.sku);
        return RunOutcome::InvalidSku;
    }
    std::int32_t version = 0;
    if (!ReadVersionFile(options.versionPath.c_str(), version)) {
        return RunOutcome::VersionFileFailed;
    }
    VersionCode versionCode;
    if (!RunVersionStep(version, options.sku, versionCode)) {
        return RunOutcome::InvalidVersion;
    }

    FunctionList list;
    list.reserve(1024);
    if (!ReadFunctionList(options.funcsPath.c_str(), list)) {
        return RunOutcome::FunctionListFailed;
    }
    if (options.verbose) {
        std::printf("Parsed %u functions from \"%s\"\n", static_cast<unsigned>(list.size()),
                    options.funcsPath.c_str());
    }

    const char* elfPath = options.elfPath.c_str();
    InputFile executable;
    if (!OpenInputFile(elfPath, executable)) {
        PrintOpenFailure(elfPath);
        return RunOutcome::ExecutableFailed;
    }
    ElfImage image;
    if (!ReadElfImage(elfPath, image, options.elfKind, executable)) {
        return RunOutcome::ExecutableFailed;
    }

    // The table's names point into symbolText, which therefore outlives every entry.
    TextFile symbolText;
    SymbolTable table;
    if (!options.symPath.empty() && !ReadSymFile(options.symPath.c_str(), symbolText, table)) {
        return RunOutcome::SymbolsFailed;
    }
    if (!options.mapPath.empty() && !ReadMapFile(options.mapPath.c_str(), symbolText, table)) {
        return RunOutcome::SymbolsFailed;
    }
    if (options.verbose && (!options.symPath.empty() || !options.mapPath.empty())) {
        const std::string& named = options.symPath.empty() ? options.mapPath : options.symPath;
        std::printf("Parsed %u symbols from \"%s\"\n", static_cast<unsigned>(table.Count()),
                    named.c_str());
    }

    if (!ResolveFunctions(list, table)) {
        return RunOutcome::ResolutionFailed;
    }
    std::uint64_t base = 0;
    bool relative = !options.relativeTo.empty();
    if (relative) {
        const SymbolInfo* symbol = table.Find(options.relativeTo.c_str());
        if (symbol == nullptr) {
            std::printf("Could not find relative-to symbol \"%s\" in the symbol file.\n",
                        options.relativeTo.c_str());
            return RunOutcome::RelativeToMissing;
        }
        base = symbol->address;
    }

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
