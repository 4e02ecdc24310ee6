// The version step that the generation and dummy runs share: the game version and SKU
// combined into the version code every record carries.
#pragma once

#include <cstdint>

#include "records/CheckRecord.h"

namespace quorvex {

// Refuses a version outside 0..65535 with
// "Invalid game version, %d. Version must be 0..65535\n", otherwise forms the version
// code and prints "Game version %d, SKU ID %d = version code 0x%08x\n".
bool RunVersionStep(std::int32_t version, std::int32_t sku, VersionCode& versionCode);

}  // namespace quorvex
