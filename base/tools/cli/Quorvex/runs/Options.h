// The settings gathered from the command line, one record per process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "readers/ElfImage.h"

namespace quorvex {

// One more records file of the generation run: the same records, for another SKU.
struct AlsoSku {
    std::int32_t sku = 0;  // as read, range-tested by the run
    std::string outPath;
};

struct Options {
    std::string elfPath;
    ElfKind elfKind = ElfKind::None;
    std::string symPath;
    std::string mapPath;
    bool elfSymbols = false;  // symbols from the executable's own symbol table
    std::string relativeTo;
    std::string outPath;
    std::string funcsPath;
    std::string versionPath;
    std::optional<std::int32_t> sku;  // as read, range-tested by the runs
    std::vector<AlsoSku> alsoSkus;    // -alsoSku, in command-line order (generation run only)
    bool verbose = false;
    bool codeOnly = false;  // every range read must lie in executable, read-only code
    bool dummy = false;
    std::int32_t dummyVersion = 0;
    std::int32_t dummyCount = 0;
    std::uint64_t rangeMin = 0;
    std::uint64_t rangeMax = 0;
    bool noActionFlags = false;
    std::optional<std::uint32_t> seed;     // the dummy run's generator seed, when -seed is given
    std::string verifyPath;                // the records file of -verify
    std::optional<std::string> junitPath;  // the verify run's JUnit XML report, with -junit
    std::optional<std::string> jsonPath;   // the verify run's JSON report, with -json
    bool jsonFirst = false;                // -json came before any -junit on the command line
};

}  // namespace quorvex
