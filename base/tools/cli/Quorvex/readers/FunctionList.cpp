#include "readers/FunctionList.h"
// PLACEHOLDER: not yet written
namespace quorvex {
void ParseFunctionListText(const char*, FunctionList&) {}
bool ReadFunctionList(const char*, FunctionList&) { return false; }
}
