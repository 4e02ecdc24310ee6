// Decoy records: random values in the same encoding and text form as real records.
#pragma once

#include <cstdint>
#include <optional>

#include "readers/Failure.h"
#include "records/CheckRecord.h"
#include "runs/Options.h"
#include "runs/RunOutcome.h"

namespace quorvex {

// Writes count random records to outputPath. A range of 0 to 0 means no range. The draws
// come from the C library's generator seeded with the clock, or, given a seed, from a
// generator of our own, which makes the same file on every machine. Fails when the file
// cannot be opened or written.
[[nodiscard]] ReadResult WriteDummyRecords(const char* outputPath, VersionCode versionCode,
                                           std::uint32_t count, std::uint64_t rangeMin,
                                           std::uint64_t rangeMax, bool verbose, bool noActionFlags,
                                           std::optional<std::uint32_t> seed);

// The dummy run once the command line has chosen it and checked its address range:
// prints its opening line, runs the version step and writes the records. Returns
// Succeeded, InvalidVersion or DummyOutputFailed.
RunOutcome RunDummy(const Options& options);

}  // namespace quorvex
