#include "runs/DummyRecords.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "records/RecordsOutput.h"
#include "runs/VersionStep.h"

namespace quorvex {
namespace {

// The generator that decoy records were first made with, implemented here so that a seed
// gives the same draws on every machine: each draw steps the state of a linear
// congruential generator and yields 15 bits of it.
struct SeededGenerator {
    static constexpr std::uint32_t multiplier = 214013u;
    static constexpr std::uint32_t increment = 2531011u;

    std::uint32_t state;

    int Draw() {
        state = state * multiplier + increment;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

// The most draws a record makes: four words without a range, six with one, three draws a
// word.
constexpr std::size_t mostDraws = 18;

// The generator's state k + 1 steps on is stepFactor[k] * state + stepTerm[k] (mod 2^32):
// the draws of a record are then computed side by side rather than one after another.
struct GeneratorSteps {
    std::array<std::uint32_t, mostDraws> factor{};
    std::array<std::uint32_t, mostDraws> term{};
};

constexpr GeneratorSteps MakeGeneratorSteps() {
    GeneratorSteps steps;
    std::uint32_t factor = 1;
    std::uint32_t term = 0;
    for (std::size_t k = 0; k < mostDraws; ++k) {
        factor *= SeededGenerator::multiplier;
        term = term * SeededGenerator::multiplier + SeededGenerator::increment;
        steps.factor[k] = factor;
        steps.term[k] = term;
    }
    return steps;
}

constexpr GeneratorSteps generatorSteps = MakeGeneratorSteps();

// A 32-bit word from three draws: 11 bits of the first, 10 of the second, 11 of the
// third, so that a generator with only 15 random bits per call still fills the word.
std::uint32_t WordOf(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return (a & 0x7FF) | ((b & 0x3FF) << 11) | ((c & 0x7FF) << 21);
}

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

    // The next words of the draws, in order, three draws a word: as many as words holds
    // (at most mostDraws / 3).
    template <std::size_t count>
    void DrawWords(std::array<std::uint32_t, count>& words) {
        static_assert(count * 3 <= mostDraws);
        if (!seeded_) {
            for (std::uint32_t& word : words) {
                std::uint32_t a = static_cast<std::uint32_t>(std::rand());
                std::uint32_t b = static_cast<std::uint32_t>(std::rand());
                std::uint32_t c = static_cast<std::uint32_t>(std::rand());
                word = WordOf(a, b, c);
            }
            return;
        }
        const std::uint32_t state = generator_.state;
        std::array<std::uint32_t, count * 3> draws;
        for (std::size_t k = 0; k < draws.size(); ++k) {
            draws[k] = ((state * generatorSteps.factor[k] + generatorSteps.term[k]) >> 16) & 0x7FFF;
        }
        generator_.state =
            state * generatorSteps.factor[draws.size() - 1] + generatorSteps.term[draws.size() - 1];
        for (std::size_t w = 0; w < count; ++w) {
            words[w] = WordOf(draws[3 * w], draws[3 * w + 1], draws[3 * w + 2]);
        }
    }

  private:
    bool seeded_;
    SeededGenerator generator_{0};
};

// The records' text on its way to the output: gathered into pieces of a size that suits
// the system's writes, or handed on record by record when each must reach the output
// before the dump printed after it.
class RecordsText {
  public:
    RecordsText(std::FILE* stream, bool eachRecord) : stream_(stream), eachRecord_(eachRecord) {}

    // False once a write failed.
    bool Put(const CheckRecord& record) {
        if (sizeof buffer_ - used_ < recordArrayRoom + 1 && !Flush()) {
            return false;
        }
        char* end = PutRecordArray(buffer_ + used_, record);
        *end++ = ',';
        used_ = static_cast<std::size_t>(end - buffer_);
        return !eachRecord_ || Flush();
    }

    bool Flush() {
        const bool written = std::fwrite(buffer_, 1, used_, stream_) == used_;
        used_ = 0;
        return written;
    }

  private:
    std::FILE* stream_;
    bool eachRecord_;
    std::size_t used_ = 0;
    char buffer_[std::size_t{64} << 10];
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

    // With -verbose each record's text reaches the output before its dump is printed, as
    // the output may be standard output.
    auto text = std::make_unique<RecordsText>(output.Stream(), verbose);
    for (std::uint32_t index = 0; index < count; ++index) {
        // Every record makes the same draws in the same order, whatever is kept of them.
        std::array<std::uint32_t, 6> words;
        if (ranged) {
            draws.DrawWords(words);
        } else {
            std::array<std::uint32_t, 4> four;
            draws.DrawWords(four);
            std::copy(four.begin(), four.end(), words.begin());
        }
        CheckRecord record;
        record.versionCode = versionCode;
        record.hash = words[0];
        record.offset = words[1] & 0x023FFFFF;
        record.length = words[2] & 0xFFFF;
        record.flags = words[3] & 0xFF;
        if (ranged) {
            std::uint32_t spread = words[4];
            record.offset = rangeBase + (rangeSpan != 0 ? spread % rangeSpan : 0);
            record.length = words[5] & 0xFF;
        }
        record.offset &= 0xFFFFFFF0;
        if (noActionFlags) {
            record.flags = 0;
        }
        if (!text->Put(record)) {
            break;  // the commit reports the failed write
        }
        if (verbose) {
            std::printf("Dummy CRC %d:\n", static_cast<int>(index));
            PrintRecordDump(record);
        }
    }
    text->Flush();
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
