// Helpers shared by the fuzz targets: every target feeds the fuzzer's bytes to one real
// reader, in memory, and checks what the reader promises about its results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "readers/TextFile.h"

// The entry point that libFuzzer calls, and that the replay driver calls once per file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace quorvex::fuzz {

// The readers print their messages to standard output. The printing code must still run,
// but writing it to a terminal or a log would dominate the time of one execution, so the
// output goes to the null device from the first input on.
inline void SilenceStandardOutput() {
#ifdef _WIN32
    static const bool silenced = std::freopen("NUL", "w", stdout) != nullptr;
#else
    static const bool silenced = std::freopen("/dev/null", "w", stdout) != nullptr;
#endif
    (void)silenced;
}

// A broken promise of a reader: reported on standard error (the harness's, not the tool's)
// and turned into a crash that the fuzzer records and the replay test fails on.
[[noreturn]] inline void ReportBrokenPromise(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: promise broken: %s\n", file, line, condition);
    std::abort();
}

#define QUORVEX_FUZZ_EXPECT(condition)                                            \
    do {                                                                          \
        if (!(condition)) {                                                       \
            ::quorvex::fuzz::ReportBrokenPromise(#condition, __FILE__, __LINE__); \
        }                                                                         \
    } while (false)

// The bytes as LoadTextFile would have loaded them from a file: the bytes up to the first
// NUL among them, then one NUL, in a block of exactly that size.
inline TextFile MakeTextFile(const std::uint8_t* data, std::size_t size) {
    return TextFileFromBytes(reinterpret_cast<const char*>(data), size);
}

// The bytes as one NUL-terminated text (which ends early at a NUL among the bytes).
inline std::string MakeText(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace quorvex::fuzz
