#include "runs/GenerationSteps.h"

#include <cstdio>
#include <string>

#include "platform/StandardStreams.h"
#include "readers/MapFile.h"
#include "readers/SymFile.h"
#include "readers/VersionFile.h"
#include "runs/Resolution.h"
#include "runs/VersionStep.h"

namespace quorvex {

RunOutcome FormRunVersionCode(const Options& options, VersionCode& versionCode) {
    // Every run that forms a version code needs -sku, tested on its command line.
    const std::int32_t sku = *options.sku;
    if (static_cast<std::uint32_t>(sku) > 65535) {
        PrintInputFailure("Invalid SKU, %d. SKU must be 0..65535\n", sku);
        return RunOutcome::InvalidSku;
    }
    std::int32_t version = 0;
    if (!ReadVersionFile(options.versionPath.c_str(), version)) {
        return RunOutcome::VersionFileFailed;
    }
    if (!RunVersionStep(version, sku, versionCode)) {
        return RunOutcome::InvalidVersion;
    }
    return RunOutcome::Succeeded;
}

RunOutcome ReadRunFunctionList(const Options& options, FunctionList& list) {
    list.reserve(1024);
    if (!ReadFunctionList(options.funcsPath.c_str(), list)) {
        return RunOutcome::FunctionListFailed;
    }
    if (options.verbose) {
        std::printf("Parsed %u functions from \"%s\"\n", static_cast<unsigned>(list.size()),
                    options.funcsPath.c_str());
    }
    return RunOutcome::Succeeded;
}

namespace {

RunOutcome ReadRunSymbols(const Options& options, TextFile& symbolText, SymbolTable& table) {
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
    return RunOutcome::Succeeded;
}

}  // namespace

RunOutcome LoadRunProgram(const Options& options, FunctionList* list, RunProgram& program) {
    const char* elfPath = options.elfPath.c_str();
    if (!OpenInputFile(elfPath, program.executable)) {
        PrintOpenFailure(elfPath);
        return RunOutcome::ExecutableFailed;
    }
    if (!ReadElfImage(elfPath, program.image, options.elfKind, program.executable)) {
        return RunOutcome::ExecutableFailed;
    }
    if (RunOutcome outcome = ReadRunSymbols(options, program.symbolText, program.table);
        outcome != RunOutcome::Succeeded) {
        return outcome;
    }
    if (list != nullptr && !ResolveFunctions(*list, program.table)) {
        return RunOutcome::ResolutionFailed;
    }
    program.base = 0;
    if (!options.relativeTo.empty()) {
        const SymbolInfo* symbol = program.table.Find(options.relativeTo.c_str());
        if (symbol == nullptr) {
            PrintInputFailure("Could not find relative-to symbol \"%s\" in the symbol file.\n",
                              options.relativeTo.c_str());
            return RunOutcome::RelativeToMissing;
        }
        program.base = symbol->address;
    }
    return RunOutcome::Succeeded;
}

void ReleaseRunSymbols(RunProgram& program) {
    program.table.Clear();
    ReleaseTextFile(program.symbolText);
}

}  // namespace quorvex
