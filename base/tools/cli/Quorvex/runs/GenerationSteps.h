// The opening steps of a generation run, each giving its failure as a value, shared by the
// generation run and the verify run, which make them in the same order.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/InputFile.h"
#include "readers/ElfImage.h"
#include "readers/ElfSymbols.h"
#include "readers/FunctionList.h"
#include "readers/SymbolTable.h"
#include "readers/TextFile.h"
#include "records/CheckRecord.h"
#include "runs/Options.h"
#include "runs/RunOutcome.h"

namespace quorvex {

// The SKU test (before the version file is read), the version file, then the version
// step, which prints the version code line. With alsoCodes (the generation run), every
// -alsoSku SKU is tested right after -sku, in command-line order, and after the line of
// -sku one more line each gives alsoCodes its version code, in the same order.
[[nodiscard]] StepResult FormRunVersionCode(const Options& options, VersionCode& versionCode,
                                            std::vector<VersionCode>* alsoCodes = nullptr);

// The function list, with room for 1024 entries; with verbose prints its count.
[[nodiscard]] StepResult ReadRunFunctionList(const Options& options, FunctionList& list);

// What the steps from the executable to the base for offsets give a run.
struct RunProgram {
    InputFile executable;
    ElfImage image;
    TextFile symbolText;    // outlives table, whose names point into it
    ElfSymbols elfSymbols;  // the same, for the executable's own symbols
    WantedNames wanted;     // the same, when the sources keep only the names looked up
    SymbolTable table;
    bool symbolsHeld = false;  // whether the sources read held any symbol
    std::uint64_t base = 0;    // 0, or the address of the relative-to symbol
};

// Opens and validates the executable; reads the .sym file, then the executable's own
// symbols, then the map file, each when asked for (with verbose printing the symbol
// count; without it keeping only the symbols of the names in list and the relative-to
// symbol, so list must not change while the symbols are held); resolves list when there is one; and
// finds the base, the address of the relative-to symbol. Stops at the first step that fails.
[[nodiscard]] StepResult LoadRunProgram(const Options& options, FunctionList* list,
                                        RunProgram& program);

// Releases the symbol table, then the text its names point into, once nothing looks
// symbols up any more.
void ReleaseRunSymbols(RunProgram& program);

}  // namespace quorvex
