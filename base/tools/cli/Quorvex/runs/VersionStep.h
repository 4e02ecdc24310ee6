// The version step that the generation and dummy runs share: the game version and SKU
// combined into the version code every record carries.
#pragma once

#include <cstdint>

#include "records/CheckRecord.h"
#include "runs/RunOutcome.h"

namespace quorvex {

// Refuses a version outside 0..65535 (InvalidVersion); otherwise forms the version code
// and prints the line that shows it.
[[nodiscard]] StepResult RunVersionStep(std::int32_t version, std::int32_t sku,
                                        VersionCode& versionCode);

}  // namespace quorvex
