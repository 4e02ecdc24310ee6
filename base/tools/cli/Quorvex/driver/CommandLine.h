// The whole command line: reading the options, the two immediate modes, choosing the run
// and the dummy run's opening steps.
#pragma once

#include <cstdint>

#include "records/CheckRecord.h"

namespace quorvex {

// Everything main does; returns the exit status (-1 for a command-line error).
int RunQuorvex(int argc, const char* const* argv);

// Prints the usage banner that follows every command-line error.
void PrintUsage();

// The version step both runs share: refuses a version outside 0..65535 with
// "Invalid game version, %d. Version must be 0..65535\n", otherwise forms the version
// code and prints "Game version %d, SKU ID %d = version code 0x%08x\n".
bool RunVersionStep(std::int32_t version, std::int32_t sku, VersionCode& versionCode);

}  // namespace quorvex
