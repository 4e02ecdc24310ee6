#include "records/DummyRecords.h"
// PLACEHOLDER: not yet written
namespace quorvex {
bool WriteDummyRecords(const char*, VersionCode, std::uint32_t, std::uint64_t, std::uint64_t, bool, bool) { return false; }
}
