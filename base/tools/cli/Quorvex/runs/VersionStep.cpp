/*
 * Tests the game version before combining it with the SKU, so a refused version leaves the
 * caller's versionCode unwritten.
 */
#include "runs/VersionStep.h"

#include <cstdio>

namespace quorvex {

StepResult RunVersionStep(std::int32_t version, std::int32_t sku, VersionCode& versionCode) {
    // The unsigned cast turns -1 into 4294967295, so this one comparison refuses negative versions
    // too.
    if (static_cast<std::uint32_t>(version) > 65535) {
        return FailStep(RunOutcome::InvalidVersion,
                        FailInput("Invalid game version, %d. Version must be 0..65535\n", version));
    }
    versionCode =
        FormVersionCode(static_cast<std::uint32_t>(version), static_cast<std::uint32_t>(sku), 0);
    std::printf("Game version %d, SKU ID %d = version code 0x%08x\n", version, sku, versionCode);
    return std::nullopt;
}

}  // namespace quorvex
