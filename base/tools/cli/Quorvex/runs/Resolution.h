// Resolution: every function list entry gets its address and length, from its own
// hexadecimal "address length" text or from the symbol table.
#pragma once

#include <string>

#include "platform/InputFile.h"
#include "readers/ElfImage.h"
#include "readers/ElfSymbols.h"
#include "readers/FunctionList.h"
#include "readers/SymbolTable.h"
#include "runs/RunOutcome.h"

namespace quorvex {

// The executable's own symbols, when the table holds them (-elfSymbols), and what their
// lookups read: a name the executable defines at two addresses cannot be looked up, and
// the name of a function descriptor stands for its code's address.
struct ExecutableLookup {
    const ElfSymbols& symbols;
    const ElfImage& image;
    const InputFile& input;
};

// The address that symbol, found in the table under its name, stands for: its own, or
// with executable the code's address of a descriptor. A name the executable defines at
// more than one address fails with the outcome ambiguous; a descriptor that leads to no
// code fails as the symbols do.
[[nodiscard]] StepResult LookUpSymbolAddress(const ExecutableLookup* executable,
                                             const SymbolInfo& symbol, RunOutcome ambiguous,
                                             std::uint64_t& address);

// Resolves the entries in list order and stops at the first that fails, giving its failure.
// An entry that names a symbol fails as naming one without a symbol file when table is
// empty.
[[nodiscard]] StepResult ResolveFunctions(FunctionList& list, const SymbolTable& table,
                                          const ExecutableLookup* executable = nullptr);

// The same for a table filled only with the symbols a run can look up: symbolsHeld says
// whether the sources it was read from held any symbol, which decides that failure.
[[nodiscard]] StepResult ResolveFunctions(FunctionList& list, const SymbolTable& table,
                                          bool symbolsHeld,
                                          const ExecutableLookup* executable = nullptr);

// Adds to wanted what a run can look up: the text of every entry of list (when given) that
// names a symbol rather than an address and length, and relativeTo when it is not empty.
// The names stay those strings: list must not change while wanted is in use.
void CollectWantedNames(const FunctionList* list, const std::string& relativeTo,
                        WantedNames& wanted);

}  // namespace quorvex
