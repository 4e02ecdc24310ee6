// The reports of a verify run, for release pipelines: a JUnit XML report, which CI systems
// show as test results (one case per record), and a JSON report for dashboards. Both are
// formed from the run's records and result alone, in UTF-8 (any byte that is not part of valid
// UTF-8 becomes U+FFFD), and written through output files: a file is replaced only once complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/OutputFile.h"
#include "runs/Options.h"
#include "runs/VerifyRun.h"

namespace quorvex {

// When and where a run ran, as the JUnit report tells it.
struct RunMoment {
    std::int64_t startUtcSeconds = 0;  // since 1970-01-01T00:00:00 UTC
    std::int64_t tookNanoseconds = 0;
    std::string hostName;  // empty when the system gives none
};

// "YYYY-MM-DDTHH:MM:SS", the UTC time of seconds since 1970-01-01T00:00:00 UTC.
std::string FormatUtcTimestamp(std::int64_t seconds);

// The reports a run was asked for (-junit, -json), formed as its records are compared, so
// that no report is ever held whole. Each record's case is written to its report's spool
// (SpoolFile in platform/OutputFile.h) as the run hands it over; once the run has ended,
// each report is written through an output file: its head, which counts the cases, then
// the spool's bytes, then what follows the records.
//
// The JSON report of a run that ended with status is one object and a line feed. The
// JUnit XML report is one suite named after the records file, holding the gate's
// properties, one case per record, one more for a note about the records file as a whole,
// or one erring case for a failure before comparing.
class VerifyReports {
  public:
    // Makes the spool of each report options ask for.
    explicit VerifyReports(const Options& options);

    // Adds the case of record, the next in file order, to each report's spool.
    void AddRecord(const RecordOutcome& record);

    // Writes the reports, each through an output file, then prints the failure of each
    // that could not be written (a spool that could not be written or read back counts as
    // a failed write). False when any could not be; the others are written all the same.
    bool Write(const VerifyResult& result, int status, const RunMoment& moment);

  private:
    struct Report {
        std::optional<std::string> path;  // none: not asked for
        SpoolFile spool;
        bool spooled = false;  // the spool was made
        // The cases, where no spool could be made (the temporary folder is missing or
        // full): held in memory, so that the report is written all the same.
        std::string held;
    };

    Report junit_;
    Report json_;
    std::size_t records_ = 0;  // the records added so far
    std::string className_;    // the JUnit cases' class
    std::string piece_;        // one case's text, its storage reused
};

}  // namespace quorvex
