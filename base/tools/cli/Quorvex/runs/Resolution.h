// Resolution: every function list entry gets its address and length, from its own
// hexadecimal "address length" text or from the symbol table.
#pragma once

#include "readers/Failure.h"
#include "readers/FunctionList.h"
#include "readers/SymbolTable.h"

namespace quorvex {

// Resolves the entries in list order and stops at the first that fails, giving its failure.
[[nodiscard]] ReadResult ResolveFunctions(FunctionList& list, const SymbolTable& table);

}  // namespace quorvex
