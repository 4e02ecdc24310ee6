/*
 * Hashes two build settings into one value, shown as eight hex digits.
 */
#include "records/SettingsFingerprint.h"

#include <cstdio>

#include "records/CheckRecord.h"
#include "records/CodeHash.h"

namespace quorvex {

std::uint32_t ComputeSettingsFingerprint(std::uint32_t hashSeed, std::uint32_t obfuscationMask) {
    unsigned char bytes[8];
    for (int index = 0; index < 4; ++index) {
        // Shifting puts the lowest byte first on any host: 0x11223344 becomes 44 33 22 11.
        bytes[index] = static_cast<unsigned char>(hashSeed >> (8 * index));
        bytes[4 + index] = static_cast<unsigned char>(obfuscationMask >> (8 * index));
    }
    // The hash starts from the build's HashSeed, whatever hashSeed was passed.
    return ComputeCodeHash(bytes, bytes + sizeof bytes);
}

std::uint32_t BuildSettingsFingerprint() {
    return ComputeSettingsFingerprint(HashSeed, ObfuscationMask);
}

std::string FormatBuildSettingsFingerprint() {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(BuildSettingsFingerprint()));
    return text;
}

}  // namespace quorvex
