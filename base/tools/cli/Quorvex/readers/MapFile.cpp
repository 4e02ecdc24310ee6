#include "readers/MapFile.h"
// PLACEHOLDER: not yet written
namespace quorvex {
bool ParseMapText(const char*, TextFile&, SymbolTable&) { return false; }
bool ReadMapFile(const char*, TextFile&, SymbolTable&) { return false; }
}
