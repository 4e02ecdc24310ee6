#include "runs/DummyRecords.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "records/RecordsOutput.h"
#include "runs/VersionStep.h"

namespace quorvex {
namespace {

// The generator that decoy records were first made with, implemented here so that a seed
// gives the same draws on every machine: each draw steps the state of a linear
// congruential generator and yields 15 bits of it.
struct SeededGenerator {
    std::uint32_t state;

    int Draw() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

// The source of a run's draws: the seeded generator, or the C library's when the run
// has no seed.
class DummyDraws {
  public:
    explicit DummyDraws(std::optional<std::uint32_t> seed) : seeded_(seed.has_value()) {
        if (seed) {
            generator_.state = *seed;
        } else {
            std::srand(static_cast<unsigned>(std::time(nullptr)));
        }
    }

    // A 32-bit word from three draws: 11 bits of the first, 10 of the second, 11 of the
    // third, so that a generator with only 15 random bits per call still fills the word.
    std::uint32_t DrawWord() {
        std::uint32_t a = Draw();
        std::uint32_t b = Draw();
        std::uint32_t c = Draw();
        return (a & 0x7FF) | ((b & 0x3FF) << 11) | ((c & 0x7FF) << 21);
    }

  private:
    std::uint32_t Draw() {
        return static_cast<std::uint32_t>(seeded_ ? generator_.Draw() : std::rand());
    }

    bool seeded_;
    SeededGenerator generator_{0};
};

}  // namespace

ReadResult WriteDummyRecords(const char* outputPath, VersionCode versionCode, std::uint32_t count,
                             std::uint64_t rangeMin, std::uint64_t rangeMax, bool verbose,
                             bool noActionFlags, std::optional<std::uint32_t> seed) {
    OutputFile output;
    if (ReadResult failure = OpenOutput(output, outputPath)) {
        return failure;
    }
    DummyDraws draws(seed);

    bool ranged = rangeMin != 0 || rangeMax != 0;
    auto rangeBase = static_cast<std::uint32_t>(rangeMin);
    // Offsets are spread over the range less 256 bytes, so that offset plus a length of
    // at most 255 stays inside it. A span whose low 32 bits are 0 leaves only the base.
    auto rangeSpan = static_cast<std::uint32_t>(rangeMax - rangeMin - 256);

    for (std::uint32_t index = 0; index < count; ++index) {
        // Every record makes the same draws in the same order, whatever is kept of them.
        CheckRecord record;
        record.versionCode = versionCode;
        record.hash = draws.DrawWord();
        record.offset = draws.DrawWord() & 0x023FFFFF;
        record.length = draws.DrawWord() & 0xFFFF;
        record.flags = draws.DrawWord() & 0xFF;
        if (ranged) {
            std::uint32_t spread = draws.DrawWord();
            record.offset = rangeBase + (rangeSpan != 0 ? spread % rangeSpan : 0);
            record.length = draws.DrawWord() & 0xFF;
        }
        record.offset &= 0xFFFFFFF0;
        if (noActionFlags) {
            record.flags = 0;
        }
        if (!WriteRecordText(output.Stream(), record)) {
            break;  // the commit reports the failed write
        }
        if (verbose) {
            std::printf("Dummy CRC %d:\n", static_cast<int>(index));
            PrintRecordDump(record);
        }
    }
    return CommitOutput(output);
}

RunOutcome RunDummy(const Options& options) {
    std::printf("Generating %d dummy CRCs using version number %d\n", options.dummyCount,
                options.dummyVersion);
    VersionCode versionCode;
    if (StepResult failure =
            RunVersionStep(options.dummyVersion, options.sku.value_or(0), versionCode)) {
        return EndRun(*failure);
    }
    if (ReadResult failure = WriteDummyRecords(options.outPath.c_str(), versionCode,
                                               static_cast<std::uint32_t>(options.dummyCount),
                                               options.rangeMin, options.rangeMax, options.verbose,
                                               options.noActionFlags, options.seed)) {
        return EndRun(FailStep(RunOutcome::DummyOutputFailed, std::move(*failure)));
    }
    std::printf("Generated dummy CRCs for %d functions.\n", options.dummyCount);
    return RunOutcome::Succeeded;
}

}  // namespace quorvex
