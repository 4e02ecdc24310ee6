// A fingerprint of the two build settings that the consumer of the records shares with
// the tool, so that two binaries can be told apart without either value being shown.
#pragma once

#include <cstdint>
#include <string>

namespace quorvex {

// The code hash of the eight bytes of hashSeed and obfuscationMask, each least significant
// byte first, so that every host gives the same value for the same settings.
std::uint32_t ComputeSettingsFingerprint(std::uint32_t hashSeed, std::uint32_t obfuscationMask);

// The fingerprint of the settings compiled into this binary.
std::uint32_t BuildSettingsFingerprint();

// What --version prints to identify this binary: the tool's name and version, and the
// fingerprint as eight lower-case hexadecimal digits.
inline constexpr char toolName[] = "quorvex";
inline constexpr char toolVersion[] = QUORVEX_VERSION;
std::string FormatBuildSettingsFingerprint();

}  // namespace quorvex
