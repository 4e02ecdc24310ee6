#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RecordText.h"
#include "fixtures/ToolRunner.h"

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

// Records of seeded runs, worked out once from the generator's definition and pinned
// here: each draw steps the state to state * 214013 + 2531011 (mod 2^32) and yields bits
// 16 to 30; a word takes 11, 10 and 11 bits of three draws; a record draws the hash, the
// offset, the length and the flags, and with a range two more words that replace the
// offset (base plus the word modulo the range less 256) and the length.
const std::vector<CheckRecord> seed12345Records = {
    {0x00030007, 0x00362660, 0x00002b55, 0x9876e5a0, 0x0000006c},
    {0x00030007, 0x000e76f0, 0x00006ddb, 0xa7c727db, 0x00000085},
    {0x00030007, 0x02298600, 0x00000314, 0x7327aa4c, 0x0000001a},
    {0x00030007, 0x003716d0, 0x0000a789, 0x9e4bf9e0, 0x0000004f},
    {0x00030007, 0x02082e60, 0x00007f48, 0xf131e366, 0x0000003e},
    {0x00030007, 0x02119470, 0x00002491, 0xf5747c24, 0x000000cd},
};

TEST(DummyRun, SeededRunWritesThePinnedRecords) {
    ScratchDir dir;
    DummyRun run =
        RunDummy(dir, {"-seed", "12345", "-verbose", "-dummyCRCs", "7", "6", "-sku", "3"});

    std::string out = Opening(6, 7, 3, "0x00030007");
    for (std::size_t i = 0; i < seed12345Records.size(); ++i) {
        out += "Dummy CRC " + std::to_string(i) + ":\n" + DumpText(seed12345Records[i]);
    }
    EXPECT_EQ(run.result.out, out + Closing(6));
    EXPECT_EQ(run.result.status, 0);
    ASSERT_EQ(run.records.size(), seed12345Records.size());
    for (std::size_t i = 0; i < seed12345Records.size(); ++i) {
        EXPECT_EQ(DumpText(run.records[i]), DumpText(seed12345Records[i])) << i;
    }
}

// Seeds at both ends of 32 bits, a range and -noActionFlags, each pinned; then seeds
// spelled otherwise, read as decimals like -sku, which write the file of the seed they read
// as.
TEST(DummyRun, SeedsAreReadAsDecimalsAndUsedWithEveryOption) {
    struct Case {
        Args args;
        std::vector<CheckRecord> records;
    };
    const Case pinned[] = {
        {{"-seed", "0"},
         {{2, 0x0234b980, 0x0000e8ad, 0x5ed13826, 0x00000094},
          {2, 0x00378e30, 0x0000c3b5, 0x0728cc76, 0x00000093},
          {2, 0x020fe8c0, 0x0000718e, 0x1a295819, 0x0000009b},
          {2, 0x021aeb60, 0x0000fe3f, 0x150a4c3b, 0x00000068}}},
        {{"-SEED", "-1"},  // 0xffffffff
         {{2, 0x02126380, 0x00006c85, 0xa5c15823, 0x00000098},
          {2, 0x02117a70, 0x00009c8e, 0x3123bdfb, 0x0000001a},
          {2, 0x0237a060, 0x0000edd5, 0xb28fc70f, 0x00000024},
          {2, 0x0214d020, 0x00000223, 0xd8bec434, 0x00000098}}},
        {{"-seed", "8", "-addrRange", "1004", "2000"},
         {{2, 0x000019d0, 0x00000001, 0x26f05040, 0x00000073},
          {2, 0x00001a80, 0x00000054, 0xd583ecea, 0x0000009e},
          {2, 0x000011d0, 0x000000dd, 0xf8069c79, 0x000000e7},
          {2, 0x000016e0, 0x00000063, 0xefda8f4c, 0x0000006c}}},
        {{"-noActionFlags", "-seed", "9"},
         {{2, 0x0029b770, 0x0000a619, 0xdfe03844, 0},
          {2, 0x020e1fb0, 0x00001411, 0x8d7676c8, 0},
          {2, 0x000a73f0, 0x0000230e, 0xbe4fa17c, 0},
          {2, 0x0031a8b0, 0x0000a339, 0x34722481, 0}}},
    };
    for (const Case& c : pinned) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        ScratchDir dir;
        Args args = c.args;
        args.insert(args.end(), {"-dummyCRCs", "2", "4"});
        DummyRun run = RunDummy(dir, args);
        EXPECT_EQ(run.result.out, Opening(4, 2, 0, "0x00000002") + Closing(4));
        EXPECT_EQ(run.result.status, 0);
        ASSERT_EQ(run.records.size(), c.records.size());
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            EXPECT_EQ(DumpText(run.records[i]), DumpText(c.records[i])) << i;
        }
    }

    struct Spelling {
        Args args;
        const char* readAs;
    };
    const Spelling spellings[] = {
        {{"-seed", " +77x"}, "77"},
        {{"-seed", "99999999999"}, "2147483647"},  // saturates like -sku
        {{"-seed", "-4294967295"}, "-2147483648"},
        {{"-seed", "5", "-seed", "6"}, "6"},
    };
    for (const Spelling& c : spellings) {
        SCOPED_TRACE(c.args[1]);
        ScratchDir spelled;
        ScratchDir plain;
        Args args = c.args;
        args.insert(args.end(), {"-dummyCRCs", "2", "40"});
        DummyRun a = RunDummy(spelled, args);
        DummyRun b = RunDummy(plain, {"-seed", c.readAs, "-dummyCRCs", "2", "40"});
        EXPECT_EQ(a.result.out, b.result.out);
        EXPECT_EQ(a.records.size(), 40u);
        EXPECT_TRUE(a.bytes == b.bytes);
    }
}

// FNV-1a, 64 bits: a fingerprint of a file too long to pin byte for byte.
std::uint64_t Fingerprint(const std::string& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (unsigned char byte : bytes) {
        hash = (hash ^ byte) * 0x100000001b3u;
    }
    return hash;
}

// Seeded files of many records keep the bytes the tool wrote for them before the records
// were drawn side by side and written in pieces: the size and fingerprint of each were
// taken from that tool's files.
TEST(DummyRun, SeededFilesOfManyRecordsKeepTheirBytes) {
    struct Case {
        Args args;
        const char* versionCode;
        int sku;
        std::size_t size;
        std::uint64_t fingerprint;
    };
    const Case cases[] = {
        {{"-seed", "0"}, "0x00000005", 0, 1138258, 0x631f551d24801babu},
        {{"-seed", "1", "-addrRange", "4096", "1000000"}, "0x00000005", 0, 1138193,
         0x6f3f5b45f74ef4e9u},
        {{"-seed", "12345", "-noActionFlags", "-sku", "9"}, "0x00090005", 9, 1137901,
         0x59ddaa18c19a9742u},
        {{"-seed", "2147483647", "-addrRange", "0", "4294967296"}, "0x00000005", 0, 1138826,
         0xabd9fc829b433918u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        ScratchDir dir;
        Args args = c.args;
        args.insert(args.end(), {"-dummyCRCs", "5", "20000"});
        DummyRun run = RunDummy(dir, args);
        EXPECT_EQ(run.result.out, Opening(20000, 5, c.sku, c.versionCode) + Closing(20000));
        EXPECT_EQ(run.result.status, 0);
        EXPECT_EQ(run.records.size(), 20000u);
        EXPECT_EQ(run.bytes.size(), c.size);
        EXPECT_EQ(Fingerprint(run.bytes), c.fingerprint);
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

// A negative count is refused after the range test and before the opening line, and an
// existing output file keeps its bytes: taken as unsigned, -5 would be 4,294,967,291
// records.
TEST(DummyRun, NegativeCountIsACommandLineError) {
    const std::string badCount = "Invalid dummy CRC count - count must be >= 0\n";
    const std::string badRange =
        "Invalid address range - Min must be < max, and range must be >= 256 bytes\n";
    struct Case {
        Args args;
        std::string out;
    };
    const Case cases[] = {
        {{"-dummyCRCs", "1234", "-5"}, badCount},
        {{"-dummyCRCs", "1234", " -1"}, badCount},
        {{"-dummyCRCs", "70000", "-99999999999"}, badCount},  // saturates, still negative
        {{"-dummyCRCs", "1", "-5", "-addrRange", "0", "100"}, badCount},
        {{"-dummyCRCs", "1", "-5", "-addrRange", "0", "ff"}, badRange},
        {{"-dummyCRCs", "1", "-5", "-verbose", "-seed", "3", "-noActionFlags"}, badCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[2]);
        ScratchDir dir;
        WriteFile(dir.File("out.json"), "[1,2,3,4,5],");
        Args args = c.args;
        args.insert(args.end(), {"-out", "out.json"});
        ToolResult result = RunTool(args, dir.Path());
        EXPECT_EQ(result.out, c.out + usageBanner);
        EXPECT_EQ(result.status, exitStatusOfMinusOne);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(ListDir(dir.Path()), Names{"out.json"});
        EXPECT_EQ(ReadFile(dir.File("out.json")), "[1,2,3,4,5],");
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
        GTEST_SKIP() << unprivilegedSkip;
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
    // which the tool ignores.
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

// Written through standard output into a file, the records meet the limit there: the
// write fails and the run ends with its write-failure status, not by SIGXFSZ. Nothing
// more reaches the full file, the failure's line included.
TEST(DummyRun, FileSizeLimitOnStandardOutputIsAWriteFailure) {
    ScratchDir dir;
    ToolResult result =
        RunCommand({"/bin/sh", "-c", "ulimit -f 1; exec \"$@\" > so.txt", "sh", ToolBinary(),
                    "-out", "/dev/stdout", "-dummyCRCs", "1", "100", "-seed", "1"},
                   dir.Path());
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 9);
    EXPECT_EQ(result.err, "");
    const std::string written = ReadFile(dir.File("so.txt"));
    EXPECT_EQ(written.size(), 512u);
    EXPECT_EQ(written.substr(0, Opening(100, 1, 0, "0x00000001").size()),
              Opening(100, 1, 0, "0x00000001"));
}
#endif

}  // namespace
}  // namespace quorvex::testing
