// The opening steps of a generation run, each printing its own messages and reporting its
// outcome, shared by the generation run and the verify run, which make them in the same
// order with the same messages.
#pragma once

#include <cstdint>

#include "platform/InputFile.h"
#include "readers/ElfImage.h"
#include "readers/FunctionList.h"
#include "readers/SymbolTable.h"
#include "readers/TextFile.h"
#include "records/CheckRecord.h"
#include "runs/Options.h"
#include "runs/RunOutcome.h"

namespace quorvex {

// The SKU test, the version file and the version step: "Invalid SKU, %d. SKU must be
// 0..65535\n" for an SKU outside 0..65535 (before the version file is read), then the
// version file, then the version code line.
RunOutcome FormRunVersionCode(const Options& options, VersionCode& versionCode);

// The function list, with room for 1024 entries; with verbose prints
// "Parsed %u functions from \"%s\"\n".
RunOutcome ReadRunFunctionList(const Options& options, FunctionList& list);

// What the steps from the executable to the base for offsets give a run.
struct RunProgram {
    InputFile executable;
    ElfImage image;
    TextFile symbolText;  // outlives table, whose names point into it
    SymbolTable table;
    std::uint64_t base = 0;  // 0, or the address of the relative-to symbol
};

// Opens and validates the executable ("Failed to open file '%s'\n" when it cannot be
// opened); reads the .sym file, then the map file, when given (with verbose printing
// "Parsed %u symbols from \"%s\"\n"); resolves list when there is one; and finds the
// base, printing "Could not find relative-to symbol \"%s\" in the symbol file.\n" when
// the symbol is not in the table. Stops at the first step that fails.
RunOutcome LoadRunProgram(const Options& options, FunctionList* list, RunProgram& program);

// Releases the symbol table, then the text its names point into, once nothing looks
// symbols up any more.
void ReleaseRunSymbols(RunProgram& program);

}  // namespace quorvex
