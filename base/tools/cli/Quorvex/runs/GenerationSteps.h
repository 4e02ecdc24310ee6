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

// Opens and validates the executable, printing "Failed to open file '%s'\n" when it
// cannot be opened.
RunOutcome OpenRunExecutable(const Options& options, InputFile& executable, ElfImage& image);

// The .sym file, then the map file, when given; with verbose prints
// "Parsed %u symbols from \"%s\"\n". The table's names point into symbolText.
RunOutcome ReadRunSymbols(const Options& options, TextFile& symbolText, SymbolTable& table);

// The base for offsets: 0, or the address of the relative-to symbol, printing
// "Could not find relative-to symbol \"%s\" in the symbol file.\n" when it is not in table.
RunOutcome FindRunBase(const Options& options, const SymbolTable& table, std::uint64_t& base);

}  // namespace quorvex
