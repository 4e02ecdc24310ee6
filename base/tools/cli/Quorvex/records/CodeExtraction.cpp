#include "records/CodeExtraction.h"
// PLACEHOLDER: not yet written
namespace quorvex {
bool ExtractFunctionCode(FunctionList&, const ElfImage&, std::FILE*, std::uint64_t, bool, VersionCode, bool) { return false; }
}
