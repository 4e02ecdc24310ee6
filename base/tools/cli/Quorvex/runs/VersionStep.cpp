#include "runs/VersionStep.h"

#include <cstdio>

#include "platform/StandardStreams.h"

namespace quorvex {

bool RunVersionStep(std::int32_t version, std::int32_t sku, VersionCode& versionCode) {
    if (static_cast<std::uint32_t>(version) > 65535) {
        PrintInputFailure("Invalid game version, %d. Version must be 0..65535\n", version);
        return false;
    }
    versionCode =
        FormVersionCode(static_cast<std::uint32_t>(version), static_cast<std::uint32_t>(sku), 0);
    std::printf("Game version %d, SKU ID %d = version code 0x%08x\n", version, sku, versionCode);
    return true;
}

}  // namespace quorvex
