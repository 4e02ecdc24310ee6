#include "readers/VersionFile.h"
// PLACEHOLDER: not yet written
namespace quorvex {
bool ParseVersionText(const char*, const char*, std::int32_t&) { return false; }
bool ReadVersionFile(const char*, std::int32_t&) { return false; }
}
