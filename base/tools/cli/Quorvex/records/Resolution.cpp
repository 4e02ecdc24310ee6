#include "records/Resolution.h"
// PLACEHOLDER: not yet written
namespace quorvex {
bool ResolveFunctions(FunctionList&, const SymbolTable&) { return false; }
}
