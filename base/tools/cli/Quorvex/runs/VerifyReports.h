// The reports of a verify run, for release pipelines: a JUnit XML report, which CI systems
// show as test results (one case per record), and a JSON report for dashboards. Both are
// formed from the run's result alone, in UTF-8 (any byte that is not part of valid UTF-8
// becomes U+FFFD), and written through output files: a file is replaced only once complete.
#pragma once

#include <cstdint>
#include <string>

#include "runs/Options.h"
#include "runs/VerifyRun.h"

namespace quorvex {

// When and where a run ran, as the JUnit report tells it.
struct RunMoment {
    std::int64_t startUtcSeconds = 0;  // since 1970-01-01T00:00:00 UTC
    std::int64_t tookNanoseconds = 0;
    std::string hostName;  // empty when the system gives none
};

// The JSON report of a run that ended with status: one object and a line feed.
std::string FormatJsonReport(const VerifyResult& result, int status);

// The JUnit XML report of a run: one suite named after the records file, holding the
// gate's properties, one case per record, one more for a note about the records file as a
// whole, or one erring case for a failure before comparing.
std::string FormatJUnitReport(const VerifyResult& result, const RunMoment& moment);

// "YYYY-MM-DDTHH:MM:SS", the UTC time of seconds since 1970-01-01T00:00:00 UTC.
std::string FormatUtcTimestamp(std::int64_t seconds);

// Writes the reports options ask for (-junit, -json), each through an output file, then
// prints the failure of each that could not be written. False when any could not be; the
// others are written all the same.
bool WriteVerifyReports(const Options& options, const VerifyResult& result, int status,
                        const RunMoment& moment);

}  // namespace quorvex
