/*
 * Takes a run from its options to a version code, a function list, and a loaded program with its
 * symbols and base address. Generate calls FormRunVersionCode, ReadRunFunctionList and
 * LoadRunProgram in that order, since the names in the list decide which symbols are kept.
 * RunProgram carries the shared state: the open executable, its image, the symbol table and the
 * text that the table's names point into. A step that fails returns at once with its outcome and
 * message, and ReleaseRunSymbols drops the symbols after the last lookup.
 */
#include "runs/GenerationSteps.h"

#include <cstdio>
#include <string>

#include "readers/MapFile.h"
#include "readers/SymFile.h"
#include "readers/VersionFile.h"
#include "runs/Resolution.h"
#include "runs/VersionStep.h"

namespace quorvex {

namespace {

StepResult TestSku(std::int32_t sku) {
    // The cast turns a negative SKU into a large number, so one comparison tests both ends of the
    // range: -1 becomes 4294967295 and fails, 65535 passes and 65536 fails.
    if (static_cast<std::uint32_t>(sku) > 65535) {
        return FailStep(RunOutcome::InvalidSku,
                        FailInput("Invalid SKU, %d. SKU must be 0..65535\n", sku));
    }
    return std::nullopt;
}

}  // namespace

StepResult FormRunVersionCode(const Options& options, VersionCode& versionCode,
                              std::vector<VersionCode>* alsoCodes) {
    // Every run that forms a version code needs -sku, tested on its command line.
    const std::int32_t sku = *options.sku;
    if (StepResult failure = TestSku(sku)) {
        return failure;
    }
    // All SKUs are tested before the version file is read or a version line printed, so a bad one
    // late in the list leaves no partial output.
    if (alsoCodes != nullptr) {
        for (const AlsoSku& also : options.alsoSkus) {
            if (StepResult failure = TestSku(also.sku)) {
                return failure;
            }
        }
    }
    std::int32_t version = 0;
    if (ReadResult failure = ReadVersionFile(options.versionPath.c_str(), version)) {
        return FailStep(RunOutcome::VersionFileFailed, std::move(*failure));
    }
    if (StepResult failure = RunVersionStep(version, sku, versionCode)) {
        return failure;
    }
    if (alsoCodes != nullptr) {
        for (const AlsoSku& also : options.alsoSkus) {
            // The version passed the step above: each of these only forms and prints.
            VersionCode code = 0;
            if (StepResult failure = RunVersionStep(version, also.sku, code)) {
                return failure;
            }
            // Codes are appended in the order of alsoSkus because Generate matches them to output
            // paths by position. The vector is not cleared here, so the caller must pass it empty.
            alsoCodes->push_back(code);
        }
    }
    return std::nullopt;
}

StepResult ReadRunFunctionList(const Options& options, FunctionList& list) {
    // This only saves early reallocations; a list of more than 1024 entries still grows as usual.
    list.reserve(1024);
    if (ReadResult failure = ReadFunctionList(options.funcsPath.c_str(), list)) {
        return FailStep(RunOutcome::FunctionListFailed, std::move(*failure));
    }
    if (options.verbose) {
        std::printf("Parsed %u functions from \"%s\"\n", static_cast<unsigned>(list.size()),
                    options.funcsPath.c_str());
    }
    return std::nullopt;
}

namespace {

// The symbol sources in their order: the .sym file, the executable's symbol table, then
// the map file, which empties the table first. Without verbose the sources keep only the
// names the run can look up (those of list and the relative-to symbol) and read their text
// in pieces; with it every symbol is kept, for the count of the names they hold.
ReadResult ReadRunSymbols(const Options& options, const FunctionList* list, RunProgram& program) {
    const bool keepAll = options.verbose;
    if (!keepAll) {
        // Room for one name per entry plus the relative-to symbol: a list of 300 entries reserves
        // 301, and a run without a list reserves 1.
        program.wanted.Reserve(list != nullptr ? list->size() + 1 : 1);
        CollectWantedNames(list, options.relativeTo, program.wanted);
    }
    // With filtering, an empty table does not prove that the sources were empty, since their
    // symbols may all have been unwanted. This flag keeps the two cases apart.
    bool held = false;
    if (!options.symPath.empty()) {
        const char* path = options.symPath.c_str();
        if (ReadResult failure = keepAll
                                     ? ReadSymFile(path, program.symbolText, program.table)
                                     : ReadSymFileFor(path, program.wanted, program.table, held)) {
            return failure;
        }
    }
    if (options.elfSymbols) {
        if (ReadResult failure = ReadElfSymbolsFor(
                options.elfPath.c_str(), program.image, program.executable,
                keepAll ? nullptr : &program.wanted, program.table, program.elfSymbols)) {
            return failure;
        }
        // Combined with the earlier value, so an executable without symbols does not erase what
        // the .sym file reported.
        held = held || program.elfSymbols.symbolCount != 0;
    }
    if (!options.mapPath.empty()) {
        const char* path = options.mapPath.c_str();
        if (ReadResult failure = keepAll
                                     ? ReadMapFile(path, program.symbolText, program.table)
                                     : ReadMapFileFor(path, program.wanted, program.table, held)) {
            return failure;
        }
    }
    // With every symbol kept, the table's own count answers the question; with filtering, only
    // held can. ResolveFunctions receives the result.
    program.symbolsHeld = keepAll ? program.table.Count() != 0 : held;
    if (options.verbose &&
        (!options.symPath.empty() || !options.mapPath.empty() || options.elfSymbols)) {
        const std::string& named = !options.symPath.empty()   ? options.symPath
                                   : !options.mapPath.empty() ? options.mapPath
                                                              : options.elfPath;
        std::printf("Parsed %u symbols from \"%s\"\n", static_cast<unsigned>(program.table.Count()),
                    named.c_str());
    }
    return std::nullopt;
}

}  // namespace

// On success the executable stays open in program, because the code is extracted from it later;
// Generate closes it after that.
StepResult LoadRunProgram(const Options& options, FunctionList* list, RunProgram& program) {
    const char* elfPath = options.elfPath.c_str();
    if (!OpenInputFile(elfPath, program.executable)) {
        return FailStep(RunOutcome::ExecutableFailed, OpenFailure(elfPath));
    }
    if (ReadResult failure =
            ReadElfImage(elfPath, program.image, options.elfKind, program.executable)) {
        return FailStep(RunOutcome::ExecutableFailed, std::move(*failure));
    }
    if (ReadResult failure = ReadRunSymbols(options, list, program)) {
        return FailStep(RunOutcome::SymbolsFailed, std::move(*failure));
    }
    // Built after the symbols are read, so that elfSymbols is already filled. A null lookup tells
    // the resolving calls that the executable's own symbols were not asked for. It points to a
    // local, so it must not be kept beyond this call.
    const ExecutableLookup executable{program.elfSymbols, program.image, program.executable};
    const ExecutableLookup* lookup = options.elfSymbols ? &executable : nullptr;
    if (list != nullptr) {
        if (StepResult failure =
                ResolveFunctions(*list, program.table, program.symbolsHeld, lookup)) {
            return failure;
        }
    }
    program.base = 0;
    if (!options.relativeTo.empty()) {
        // The name can be found in a filtered table because ReadRunSymbols put it among the wanted
        // names, even when no list entry uses it.
        const SymbolInfo* symbol = program.table.Find(options.relativeTo.c_str());
        if (symbol == nullptr) {
            return FailStep(
                RunOutcome::RelativeToMissing,
                FailInput("Could not find relative-to symbol \"%s\" in the symbol file.\n",
                          options.relativeTo.c_str()));
        }
        if (StepResult failure =
                LookUpSymbolAddress(lookup, *symbol, RunOutcome::RelativeToMissing, program.base)) {
            return failure;
        }
    }
    return std::nullopt;
}

// The table goes first, so that its names never point into freed text. The image and base are left
// as they are, but no symbol can be looked up in program afterwards.
void ReleaseRunSymbols(RunProgram& program) {
    program.table.Clear();
    program.wanted = WantedNames();
    ReleaseTextFile(program.symbolText);
    program.elfSymbols = ElfSymbols();
}

}  // namespace quorvex
