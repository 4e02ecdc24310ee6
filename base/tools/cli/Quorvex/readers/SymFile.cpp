#include "readers/SymFile.h"
// PLACEHOLDER: not yet written
namespace quorvex {
bool ParseSymText(const char*, TextFile&, SymbolTable&) { return false; }
bool ReadSymFile(const char*, TextFile&, SymbolTable&) { return false; }
}
