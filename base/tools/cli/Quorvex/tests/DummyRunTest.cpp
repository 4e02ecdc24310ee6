#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RecordText.h"
#include "ToolRunner.h"

namespace quorvex::testing {
namespace {

using Args = std::vector<std::string>;
using Names = std::vector<std::string>;

std::string Opening(int count, int version, int sku, const char* versionCode) {
    return "Generating " + std::to_string(count) + " dummy CRCs using version number " +
           std::to_string(version) + "\nGame version " + std::to_string(version) + ", SKU ID " +
           std::to_string(sku) + " = version code " + versionCode + "\n";
}

std::string Closing(int count) {
    return "Generated dummy CRCs for " + std::to_string(count) + " functions.\n";
}

struct DummyRun {
    ToolResult result;
    std::string bytes;
    std::vector<CheckRecord> records;  // decoded
    std::vector<EncodedRecord> encoded;
};

// Runs a dummy run writing out.json in dir and decodes what it wrote.
DummyRun RunDummy(const ScratchDir& dir, const Args& args) {
    DummyRun run;
    Args all{"-out", "out.json"};
    all.insert(all.end(), args.begin(), args.end());
    run.result = RunTool(all, dir.Path());
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(ListDir(dir.Path()), Names{"out.json"});
    if (FileExists(dir.File("out.json"))) {
        run.bytes = ReadFile(dir.File("out.json"));
        EXPECT_TRUE(ParseRecordFile(run.bytes, run.encoded)) << run.bytes.substr(0, 200);
        for (const EncodedRecord& encoded : run.encoded) {
            run.records.push_back(DecodeRecord(encoded));
        }
    }
    return run;
}

// The bits that are set in some value of a field over all records.
template <typename Field>
std::uint32_t BitsUsed(const std::vector<CheckRecord>& records, Field field) {
    std::uint32_t bits = 0;
    for (const CheckRecord& record : records) {
        bits |= record.*field;
    }
    return bits;
}

TEST(DummyRun, RecordsWithoutARangeHaveTheirFieldsWidths) {
    ScratchDir dir;
    DummyRun run = RunDummy(dir, {"-dummyCRCs", "7", "400", "-sku", "3"});

    EXPECT_EQ(run.result.out, Opening(400, 7, 3, "0x00030007") + Closing(400));
    EXPECT_EQ(run.result.status, 0);
    ASSERT_EQ(run.records.size(), 400u);
    for (const CheckRecord& record : run.records) {
        EXPECT_EQ(record.versionCode, 0x00030007u);
        EXPECT_EQ(record.offset & ~0x023FFFF0u, 0u) << record.offset;
        EXPECT_LE(record.length, 0xFFFFu);
        EXPECT_LE(record.flags, 0xFFu);
    }
    // With 400 records every bit a field may use turns up (each bit is missed with
    // probability 2^-400): the words are assembled from all of their three draws.
    EXPECT_EQ(BitsUsed(run.records, &CheckRecord::hash), 0xFFFFFFFFu);
    EXPECT_EQ(BitsUsed(run.records, &CheckRecord::offset), 0x023FFFF0u);
    EXPECT_EQ(BitsUsed(run.records, &CheckRecord::length), 0xFFFFu);
    EXPECT_EQ(BitsUsed(run.records, &CheckRecord::flags), 0xFFu);
    EXPECT_NE(run.records.front().hash, run.records.back().hash);
}

struct RangeCase {
    const char* rangeMin;
    const char* rangeMax;
    std::uint32_t lowest;  // every offset lies in lowest..highest
    std::uint32_t highest;
    bool bothEndsReached;  // the range is narrow enough for 400 records to reach both ends
};

TEST(DummyRun, RangedOffsetsAndLengthsStayInsideTheRange) {
    const RangeCase cases[] = {
        {"0x10000", "0x20000", 0x10000, 0x1FEF0, false},
        {"0", "100", 0, 0, true},  // exactly 256 bytes: only the start is left
        {"1008", "1108", 0x1000, 0x1000, true},
        {"1004", "1124", 0x1000, 0x1020, true},  // offsets rounded down after the addition
        {"fffffff0", "100000110", 0xFFFFFFF0, 0x00000000, true},  // wraps past 2^32
        {"100000000", "100001000", 0, 0xEF0, false},              // only the low 32 bits count
        {"0", "ffffffffffffffff", 0, 0xFFFFFEF0, false},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(std::string(c.rangeMin) + ".." + c.rangeMax);
        ScratchDir dir;
        DummyRun run = RunDummy(
            dir, {"-addrRange", c.rangeMin, c.rangeMax, "-dummyCRCs", "1", "400", "-sku", "70000"});

        EXPECT_EQ(run.result.out, Opening(400, 1, 70000, "0x11700001") + Closing(400));
        EXPECT_EQ(run.result.status, 0);
        ASSERT_EQ(run.records.size(), 400u);
        bool lowestSeen = false;
        bool highestSeen = false;
        for (const CheckRecord& record : run.records) {
            EXPECT_EQ(record.versionCode, 0x11700001u);
            EXPECT_EQ(record.offset % 16, 0u) << record.offset;
            // Measured from lowest, so that a range that wraps past 2^32 compares too.
            EXPECT_LE(record.offset - c.lowest, c.highest - c.lowest) << record.offset;
            EXPECT_LE(record.length, 0xFFu);
            EXPECT_LE(record.flags, 0xFFu);
            lowestSeen = lowestSeen || record.offset == c.lowest;
            highestSeen = highestSeen || record.offset == c.highest;
        }
        if (c.bothEndsReached) {
            EXPECT_TRUE(lowestSeen && highestSeen);
        }
        EXPECT_EQ(BitsUsed(run.records, &CheckRecord::length), 0xFFu);
        EXPECT_EQ(BitsUsed(run.records, &CheckRecord::flags), 0xFFu);
    }
}

TEST(DummyRun, NoActionFlagsWritesZeroFlags) {
    for (const Args& range : {Args{}, Args{"-addrRange", "1000", "2000"}}) {
        SCOPED_TRACE(range.size());
        ScratchDir dir;
        Args args = range;
        args.insert(args.end(), {"-noActionFlags", "-dummyCRCs", "2", "50"});
        DummyRun run = RunDummy(dir, args);

        EXPECT_EQ(run.result.out, Opening(50, 2, 0, "0x00000002") + Closing(50));
        EXPECT_EQ(run.result.status, 0);
        ASSERT_EQ(run.encoded.size(), 50u);
        for (const EncodedRecord& encoded : run.encoded) {
            EXPECT_EQ(encoded[4], encoded[3] ^ ObfuscationMask);
        }
        EXPECT_NE(BitsUsed(run.records, &CheckRecord::length), 0u);
    }
}

TEST(DummyRun, CountZeroEmptiesTheOutputFile) {
    ScratchDir dir;
    WriteFile(dir.File("out.json"), "[1,2,3,4,5],");

    DummyRun run = RunDummy(dir, {"-dummyCRCs", "9", "0"});

    EXPECT_EQ(run.result.out, Opening(0, 9, 0, "0x00000009") + Closing(0));
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.bytes, "");
}

TEST(DummyRun, VerboseDumpsEveryRecordAfterItsHeader) {
    ScratchDir dir;
    DummyRun run =
        RunDummy(dir, {"-verbose", "-dummyCRCs", "65535", "12", "-addrRange", "400", "1000"});

    ASSERT_EQ(run.records.size(), 12u);
    std::string expected = Opening(12, 65535, 0, "0x0000ffff");
    for (std::size_t i = 0; i < run.records.size(); ++i) {
        expected += "Dummy CRC " + std::to_string(i) + ":\n" + DumpText(run.records[i]);
    }
    EXPECT_EQ(run.result.out, expected + Closing(12));
    EXPECT_EQ(run.result.status, 0);
}

// The draws of a seeded run, worked out here from the generator's definition: each draw
// steps state to state * 214013 + 2531011 (mod 2^32) and yields bits 16 to 30.
class TestGenerator {
  public:
    explicit TestGenerator(std::uint32_t seed) : state_(seed) {}

    std::uint32_t Draw() {
        state_ = static_cast<std::uint32_t>((std::uint64_t{state_} * 214013 + 2531011) %
                                            (std::uint64_t{1} << 32));
        return (state_ >> 16) % 32768;
    }

    // Bits 0-10 from the first draw, 11-20 from the second, 21-31 from the third.
    std::uint32_t Word() {
        std::uint32_t a = Draw() % 2048;
        std::uint32_t b = Draw() % 1024;
        std::uint32_t c = Draw() % 2048;
        return a + b * 2048 + c * 2048 * 1024;
    }

  private:
    std::uint32_t state_;
};

struct SeedRange {
    std::uint32_t rangeMin;
    std::uint32_t span;  // rangeMax - rangeMin - 256
};

// The records a seeded run must write: per record four words (hash, offset, length,
// flags), then with a range two more that replace the offset and the length.
std::vector<CheckRecord> SeededRecords(std::uint32_t seed, std::uint32_t versionCode, int count,
                                       std::optional<SeedRange> range, bool noActionFlags) {
    TestGenerator generator(seed);
    std::vector<CheckRecord> records;
    for (int i = 0; i < count; ++i) {
        CheckRecord record;
        record.versionCode = versionCode;
        record.hash = generator.Word();
        record.offset = generator.Word() & 0x023FFFFF;
        record.length = generator.Word() & 0xFFFF;
        record.flags = generator.Word() & 0xFF;
        if (range) {
            record.offset = range->rangeMin + generator.Word() % range->span;
            record.length = generator.Word() & 0xFF;
        }
        record.offset &= ~std::uint32_t{0xF};
        if (noActionFlags) {
            record.flags = 0;
        }
        records.push_back(record);
    }
    return records;
}

TEST(DummyRun, TestGeneratorGivesTheKnownSequence) {
    TestGenerator generator(1);
    std::vector<std::uint32_t> draws;
    for (int i = 0; i < 5; ++i) {
        draws.push_back(generator.Draw());
    }
    EXPECT_EQ(draws, (std::vector<std::uint32_t>{41, 18467, 6334, 26500, 19169}));
}

TEST(DummyRun, SeededRunWritesTheGeneratorsRecords) {
    ScratchDir dir;
    DummyRun run =
        RunDummy(dir, {"-seed", "12345", "-verbose", "-dummyCRCs", "7", "6", "-sku", "3"});

    std::vector<CheckRecord> expected = SeededRecords(12345, 0x00030007, 6, std::nullopt, false);
    std::string out = Opening(6, 7, 3, "0x00030007");
    for (std::size_t i = 0; i < expected.size(); ++i) {
        out += "Dummy CRC " + std::to_string(i) + ":\n" + DumpText(expected[i]);
    }
    EXPECT_EQ(run.result.out, out + Closing(6));
    EXPECT_EQ(run.result.status, 0);
    ASSERT_EQ(run.records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(DumpText(run.records[i]), DumpText(expected[i])) << i;
    }
}

TEST(DummyRun, SeedsAreReadAsDecimalsAndUsedWithEveryOption) {
    struct Case {
        Args args;
        std::uint32_t seed;
        std::optional<SeedRange> range;
        bool noActionFlags;
    };
    const Case cases[] = {
        {{"-seed", "0"}, 0, std::nullopt, false},
        {{"-SEED", "-1"}, 0xFFFFFFFF, std::nullopt, false},
        {{"-seed", " +77x"}, 77, std::nullopt, false},
        {{"-seed", "99999999999"}, 2147483647, std::nullopt, false},  // saturates like -sku
        {{"-seed", "5", "-seed", "6"}, 6, std::nullopt, false},
        {{"-seed", "8", "-addrRange", "1004", "2000"}, 8, SeedRange{0x1004, 0xEFC}, false},
        {{"-noActionFlags", "-seed", "9"}, 9, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        ScratchDir dir;
        Args args = c.args;
        args.insert(args.end(), {"-dummyCRCs", "2", "40"});
        DummyRun run = RunDummy(dir, args);

        EXPECT_EQ(run.result.out, Opening(40, 2, 0, "0x00000002") + Closing(40));
        EXPECT_EQ(run.result.status, 0);
        std::vector<CheckRecord> expected = SeededRecords(c.seed, 2, 40, c.range, c.noActionFlags);
        ASSERT_EQ(run.records.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(DumpText(run.records[i]), DumpText(expected[i])) << i;
        }
    }
}

TEST(DummyRun, TheSameSeedGivesTheSameFile) {
    ScratchDir first;
    ScratchDir second;
    DummyRun a = RunDummy(first, {"-seed", "4242", "-dummyCRCs", "1", "100"});
    DummyRun b = RunDummy(second, {"-dummyCRCs", "1", "100", "-seed", "4242"});
    EXPECT_EQ(a.bytes.size(), b.bytes.size());
    EXPECT_TRUE(a.bytes == b.bytes);
    ScratchDir third;
    DummyRun c = RunDummy(third, {"-seed", "4243", "-dummyCRCs", "1", "100"});
    EXPECT_FALSE(a.bytes == c.bytes);
}

TEST(DummyRun, InvalidRangeIsACommandLineError) {
    const Args ranges[] = {{"0", "ff"},
                           {"1000", "1000"},
                           {"2000", "1000"},
                           {"10", "10f"},
                           {"ffffffffffffff00", "ffffffffffffffff"}};
    for (const Args& range : ranges) {
        SCOPED_TRACE(range[0] + ".." + range[1]);
        ScratchDir dir;
        ToolResult result =
            RunTool({"-out", "out.json", "-dummyCRCs", "1", "5", "-addrRange", range[0], range[1]},
                    dir.Path());

        EXPECT_EQ(result.out,
                  std::string("Invalid address range - Min must be < max, and range must be "
                              ">= 256 bytes\n") +
                      usageBanner);
        EXPECT_EQ(result.status, exitStatusOfMinusOne);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(ListDir(dir.Path()), Names{});
    }
}

TEST(DummyRun, InvalidVersionStopsBeforeTheFileIsCreated) {
    for (const char* version : {"70000", "-1"}) {
        SCOPED_TRACE(version);
        ScratchDir dir;
        ToolResult result = RunTool({"-out", "out.json", "-dummyCRCs", version, "10"}, dir.Path());

        EXPECT_EQ(result.out, std::string("Generating 10 dummy CRCs using version number ") +
                                  version + "\nInvalid game version, " + version +
                                  ". Version must be 0..65535\n");
        EXPECT_EQ(result.status, 3);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(ListDir(dir.Path()), Names{});
    }
}

TEST(DummyRun, UnopenableOutputFails) {
    ScratchDir dir;
    ToolResult result = RunTool({"-out", "missing/out.json", "-dummyCRCs", "1", "3"}, dir.Path());

    EXPECT_EQ(result.out,
              Opening(3, 1, 0, "0x00000001") + "Failed to open output file 'missing/out.json'\n");
    EXPECT_EQ(result.status, 9);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ListDir(dir.Path()), Names{});
}

#ifndef _WIN32
TEST(DummyRun, FullDeviceIsAWriteFailure) {
    // Run as an unprivileged user when the tests run as root, so that a tool that took the
    // device for a file could not replace it.
    Args command{ToolBinary(), "-out", "/dev/full", "-dummyCRCs", "1", "3"};
    if (!RunUnprivileged(command)) {
        GTEST_SKIP() << "running as root without setpriv";
    }
    ToolResult result = RunCommand(command);

    EXPECT_EQ(result.out,
              Opening(3, 1, 0, "0x00000001") + "Failed to write output file '/dev/full'\n");
    EXPECT_EQ(result.status, 9);
    EXPECT_EQ(result.err, "");
}

TEST(DummyRun, WriteFailureLeavesTheOldOutputAsItWas) {
    const std::string oldBytes = "[1,2,3,4,5],[6,7,8,9,10],";
    // A file size limit of a few blocks makes the writes fail with an error, whether the
    // signal the limit raises was ignored by the caller or left to its default action,
    // which the tool ignores while it writes its output.
    for (const char* trap : {"trap '' XFSZ; ", ""}) {
        for (bool existed : {true, false}) {
            SCOPED_TRACE(std::string(trap) + (existed ? "existed" : "new"));
            ScratchDir dir;
            if (existed) {
                WriteFile(dir.File("out.json"), oldBytes);
            }
            ToolResult result = RunCommand(
                {"/bin/sh", "-c", std::string(trap) + "ulimit -f 4; exec \"$@\"", "sh",
                 ToolBinary(), "-out", "out.json", "-verbose", "-dummyCRCs", "1", "5000"},
                dir.Path());

            std::string opening = Opening(5000, 1, 0, "0x00000001");
            std::string failure = "Failed to write output file 'out.json'\n";
            ASSERT_GE(result.out.size(), opening.size() + failure.size());
            EXPECT_EQ(result.out.substr(0, opening.size()), opening);
            EXPECT_EQ(result.out.substr(result.out.size() - failure.size()), failure);
            EXPECT_EQ(result.status, 9);
            EXPECT_EQ(result.err, "");
            if (existed) {
                EXPECT_EQ(ListDir(dir.Path()), Names{"out.json"});
                EXPECT_EQ(ReadFile(dir.File("out.json")), oldBytes);
            } else {
                EXPECT_EQ(ListDir(dir.Path()), Names{});
            }
        }
    }
}
#endif

}  // namespace
}  // namespace quorvex::testing
