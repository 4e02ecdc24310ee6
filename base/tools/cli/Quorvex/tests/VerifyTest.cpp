// -verify through the built binary: records files from the generation run checked against
// the same inputs, after a one-byte change, relative to a symbol, against a function list
// (counts that differ included), decoys, hand-made records, and every message and status
// of the steps it shares with the generation run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "GenerationInputs.h"
#include "fixtures/TestText.h"

namespace quorvex::testing {
namespace {

using Names = std::vector<std::string>;

std::string Hex(std::uint32_t value) {
    return "0x" + HexDigits(value, 8);
}

std::string Verified(int count, int match, int differ) {
    return "Verified " + std::to_string(count) + " records: " + std::to_string(match) + " match, " +
           std::to_string(differ) + " differ.\n";
}

class Verify : public Generation {
  protected:
    // Writes the records of the generation run with extra options to records.txt.
    void Generate(const Args& extra) {
        Args args{"-elf",        "game.elf", "-funcs", "funcs.txt", "-version",
                  "version.txt", "-sku",     "3",      "-out",      "records.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        ToolResult result = RunTool(args, dir_.Path());
        ASSERT_EQ(result.status, 0) << result.out;
    }

    // A verify run of records.txt with the executable, the version file and SKU 3, and
    // extra options. Every file in the folder is left as it was.
    ToolResult RunVerify(const Args& extra) const {
        Args args{"-verify",  "records.txt", "-elf", "game.elf",
                  "-version", "version.txt", "-sku", "3"};
        args.insert(args.end(), extra.begin(), extra.end());
        Names before = ListDir(dir_.Path());
        std::vector<std::string> contents;
        for (const std::string& name : before) {
            contents.push_back(FileExists(dir_.File(name)) ? ReadFile(dir_.File(name)) : "");
        }
        ToolResult result = RunTool(args, dir_.Path());
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(ListDir(dir_.Path()), before);
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (FileExists(dir_.File(before[i]))) {
                EXPECT_TRUE(ReadFile(dir_.File(before[i])) == contents[i]) << before[i];
            }
        }
        return result;
    }

    void ChangeByte(std::size_t segment, std::size_t at) {
        segments_[segment].bytes[at] = static_cast<char>(segments_[segment].bytes[at] ^ 0x01);
        WriteExecutable();
    }
};

TEST_F(Verify, TheGenerationRunsFileMatchesItsInputs) {
    Generate({"-sym", "game.sym"});
    const Args variants[] = {
        {"-sym", "game.sym", "-funcs", "funcs.txt"},
        {"-map", "game.map", "-funcs", "funcs.txt", "-out", "ignored.txt"},
        {},  // the records alone, checked against the executable
        {"-dummyCRCs", "1", "1", "-out", "ignored.txt", "-sym", "game.sym", "-funcs", "funcs.txt"},
    };
    for (const Args& extra : variants) {
        SCOPED_TRACE(extra.size());
        ToolResult result = RunVerify(extra);
        EXPECT_EQ(result.out, std::string(versionLine) + Verified(3, 3, 0));
        EXPECT_EQ(result.status, 0);
    }
    ToolResult verbose = RunVerify({"-sym", "game.sym", "-funcs", "funcs.txt", "-verbose"});
    EXPECT_EQ(verbose.out, std::string(versionLine) + "Parsed 3 functions from \"funcs.txt\"\n" +
                               "Parsed 5 symbols from \"game.sym\"\n" + Verified(3, 3, 0));
}

TEST_F(Verify, OneChangedCodeByteMakesExactlyItsRecordDiffer) {
    Generate({"-sym", "game.sym"});
    const std::uint32_t recorded = HashAt(0x10040, 0x30);
    ChangeByte(0, 0x40 + 0x17);  // inside Beta
    const std::uint32_t now = HashAt(0x10040, 0x30);
    ASSERT_NE(recorded, now);

    ToolResult listed = RunVerify({"-sym", "game.sym", "-funcs", "funcs.txt"});
    EXPECT_EQ(listed.out, std::string(versionLine) + "Record 1 (\"Beta\") differs: hash " +
                              Hex(recorded) + " recorded, " + Hex(now) + " now.\n" +
                              Verified(3, 2, 1));
    EXPECT_EQ(listed.status, 13);

    ToolResult alone = RunVerify({});
    EXPECT_EQ(alone.out, std::string(versionLine) + "Record 1 differs: hash " + Hex(recorded) +
                             " recorded, " + Hex(now) + " now.\n" + Verified(3, 2, 1));
    EXPECT_EQ(alone.status, 13);

    // A byte just outside every function changes no record.
    ChangeByte(0, 0x40 + 0x17);
    ChangeByte(0, 0x30);
    EXPECT_EQ(RunVerify({}).out, std::string(versionLine) + Verified(3, 3, 0));
}

TEST_F(Verify, RelativeOffsetsNeedTheSameRelativeToSymbol) {
    Generate({"-sym", "game.sym", "-relativeto", "Beta"});
    ToolResult same = RunVerify({"-sym", "game.sym", "-relativeto", "Beta", "-funcs", "funcs.txt"});
    EXPECT_EQ(same.out, std::string(versionLine) + Verified(3, 3, 0));
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(RunVerify({"-sym", "game.sym", "-relativeto", "Beta"}).status, 0);

    // Relative to Alpha, 0x40 bytes lower: Alpha's record (offset -0x40) and Gamma's point
    // outside every program header; Beta's (offset 0) now points at Alpha, whose first 0x30
    // bytes hash otherwise.
    ToolResult other = RunVerify({"-sym", "game.sym", "-relativeto", "Alpha"});
    EXPECT_EQ(other.out,
              std::string(versionLine) +
                  "Record 0 differs: address 0x0000ffc0 not held by any program header.\n" +
                  "Record 1 differs: hash " + Hex(HashAt(0x10040, 0x30)) + " recorded, " +
                  Hex(HashAt(0x10000, 0x30)) + " now.\n" +
                  "Record 2 differs: address 0x0003ffd0 not held by any program header.\n" +
                  Verified(3, 0, 3));
    EXPECT_EQ(other.status, 13);

    // With the list, the offsets are compared too.
    ToolResult listed =
        RunVerify({"-sym", "game.sym", "-relativeto", "Alpha", "-funcs", "funcs.txt"});
    EXPECT_NE(
        listed.out.find("Record 1 (\"Beta\") differs: offset 0x00000000 recorded, 0x00000040 in "
                        "the function list; hash "),
        std::string::npos)
        << listed.out;
    EXPECT_EQ(listed.status, 13);
}

TEST_F(Verify, AFunctionListComparesOffsetsLengthsAndCounts) {
    Generate({"-sym", "game.sym"});

    // One entry more: every record matches, the counts do not.
    WriteFile(dir_.File("more.txt"), "Alpha\nBeta 5\n0x40010 0x10 -1\nGamma\n");
    ToolResult more = RunVerify({"-sym", "game.sym", "-funcs", "more.txt"});
    EXPECT_EQ(more.out, std::string(versionLine) +
                            "Records file holds 3 records, function list 4 entries.\n" +
                            Verified(3, 3, 0));
    EXPECT_EQ(more.status, 13);

    // One entry fewer: the record past the list is still checked on its own.
    WriteFile(dir_.File("fewer.txt"), "Alpha\nBeta 5\n");
    ToolResult fewer = RunVerify({"-sym", "game.sym", "-funcs", "fewer.txt"});
    EXPECT_EQ(fewer.out, std::string(versionLine) +
                             "Records file holds 3 records, function list 2 entries.\n" +
                             Verified(3, 3, 0));
    EXPECT_EQ(fewer.status, 13);

    // Entries in another order and of another length: each record is named after the
    // entry it is compared with.
    WriteFile(dir_.File("other.txt"), "Beta\nAlpha 5\n0x40010 0x8 -1\n");
    ToolResult other = RunVerify({"-sym", "game.sym", "-funcs", "other.txt"});
    EXPECT_EQ(
        other.out,
        std::string(versionLine) +
            "Record 0 (\"Beta\") differs: offset 0x00010000 recorded, 0x00010040 in the function "
            "list; length 0x00000020 recorded, 0x00000030 in the function list.\n"
            "Record 1 (\"Alpha\") differs: offset 0x00010040 recorded, 0x00010000 in the function "
            "list; length 0x00000030 recorded, 0x00000020 in the function list.\n"
            "Record 2 (\"0x40010 0x8\") differs: length 0x00000010 recorded, 0x00000008 in the "
            "function list.\n" +
            Verified(3, 0, 3));
    EXPECT_EQ(other.status, 13);
}

TEST_F(Verify, HandMadeRecordsOutsideTheExecutable) {
    WriteFile(dir_.File("records.txt"),
              RecordText(versionCode, 0x90000000, 0x10, HashAt(0x90000000, 0x10), 0) +
                  RecordText(versionCode, 0x40000, 0x10000, 0, 0) +
                  RecordText(0x00040007, 0x10000, 0x20, HashAt(0x10000, 0x20), 0));
    WriteFile(dir_.File("high.txt"), "High\n0x40000 0x10000 0\nAlpha\n");
    ToolResult result = RunVerify({"-sym", "game.sym", "-funcs", "high.txt"});
    EXPECT_EQ(
        result.out,
        std::string(versionLine) +
            // offsets are read as signed 32-bit numbers
            "Record 0 (\"High\") differs: offset 0x90000000 recorded, 0x90000000 in the function "
            "list, which is too large; address 0xffffffff90000000 not held by any "
            "program header.\n"
            "Record 1 (\"0x40000 0x10000\") differs: 0x00010000 bytes at address 0x00040000 "
            "cannot be read from the executable.\n"
            "Record 2 (\"Alpha\") differs: version code 0x00040007 recorded, 0x00030007 now.\n" +
            Verified(3, 0, 3));
    EXPECT_EQ(result.status, 13);
}

TEST_F(Verify, DecoysDiffer) {
    ToolResult dummy = RunTool(
        {"-dummyCRCs", "7", "20", "-sku", "3", "-seed", "77", "-out", "records.txt"}, dir_.Path());
    ASSERT_EQ(dummy.status, 0) << dummy.out;
    ToolResult result = RunVerify({"-sym", "game.sym"});
    EXPECT_EQ(result.out.substr(result.out.size() - Verified(20, 0, 20).size()),
              Verified(20, 0, 20));
    EXPECT_EQ(result.status, 13);
}

// Without a function list an empty records file is a difference: a file cut to nothing
// must not pass a gate. With a list the count line tells, and an empty list matches it.
TEST_F(Verify, EmptyRecordsFileAndEmptyList) {
    for (const char* empty : {"", " \r\n\t", "[]", "[ ]\n"}) {
        SCOPED_TRACE(empty);
        WriteFile(dir_.File("records.txt"), empty);
        ToolResult alone = RunVerify({"-sym", "game.sym"});
        EXPECT_EQ(alone.out, std::string(versionLine) +
                                 "Records file 'records.txt' holds no records.\n" +
                                 Verified(0, 0, 0));
        EXPECT_EQ(alone.status, 13);
    }
    WriteFile(dir_.File("records.txt"), "");
    WriteFile(dir_.File("empty.txt"), "# none\n");
    ToolResult result = RunVerify({"-funcs", "empty.txt"});
    EXPECT_EQ(result.out, std::string(versionLine) + Verified(0, 0, 0));
    EXPECT_EQ(result.status, 0);
    result = RunVerify({"-funcs", "funcs.txt", "-sym", "game.sym"});
    EXPECT_EQ(result.out, std::string(versionLine) +
                              "Records file holds 0 records, function list 3 entries.\n" +
                              Verified(0, 0, 0));
    EXPECT_EQ(result.status, 13);
}

std::string NoVersionCodeHint(const char* versionCode) {
    return std::string("No record holds this run's version code ") + versionCode +
           ": the records are for another version or SKU, or were made by a build with other "
           "settings (compare quorvex --version).\n";
}

// When not one record holds the run's version code, a line after the record lines and the
// count line says what that most likely means; one record that holds it is enough to leave
// the line out.
TEST_F(Verify, RecordsOfAnotherVersionCodeGetAHint) {
    Generate({"-sym", "game.sym"});
    auto differs = [](int index, const char* name) {
        return "Record " + std::to_string(index) + " (\"" + name +
               "\") differs: version code 0x00030007 recorded, 0x00040007 now.\n";
    };
    ToolResult otherSku = RunVerify({"-sku", "4", "-sym", "game.sym", "-funcs", "funcs.txt"});
    EXPECT_EQ(otherSku.out, "Game version 7, SKU ID 4 = version code 0x00040007\n" +
                                differs(0, "Alpha") + differs(1, "Beta") +
                                differs(2, "0x40010 0x10") + NoVersionCodeHint("0x00040007") +
                                Verified(3, 0, 3));
    EXPECT_EQ(otherSku.status, 13);

    // After the count line.
    WriteFile(dir_.File("two.txt"), "Alpha\nBeta 5\n");
    ToolResult counts = RunVerify({"-sku", "4", "-sym", "game.sym", "-funcs", "two.txt"});
    EXPECT_EQ(counts.out,
              "Game version 7, SKU ID 4 = version code 0x00040007\n" + differs(0, "Alpha") +
                  differs(1, "Beta") +
                  "Record 2 differs: version code 0x00030007 recorded, 0x00040007 now.\n"
                  "Records file holds 3 records, function list 2 entries.\n" +
                  NoVersionCodeHint("0x00040007") + Verified(3, 0, 3));
    EXPECT_EQ(counts.status, 13);

    // One record of the run's version code among others: no hint.
    WriteFile(dir_.File("records.txt"),
              RecordText(0x00040007, 0x10000, 0x20, HashAt(0x10000, 0x20), 0) +
                  RecordText(versionCode, 0x10040, 0x30, HashAt(0x10040, 0x30), 5));
    ToolResult mixed = RunVerify({});
    EXPECT_EQ(mixed.out, std::string(versionLine) +
                             "Record 0 differs: version code 0x00040007 recorded, 0x00030007 "
                             "now.\n" +
                             Verified(2, 1, 1));
    EXPECT_EQ(mixed.status, 13);
}

struct VerifyFailure {
    const char* name;
    Args extra;
    std::string out;  // after the version code line when versionLineFirst
    int status;
    bool versionLineFirst;
};

void PrintTo(const VerifyFailure& c, std::ostream* os) {
    *os << c.name;
}

class VerifySteps : public Verify, public ::testing::WithParamInterface<VerifyFailure> {};

TEST_P(VerifySteps, EachStepFailsWithTheGenerationRunsMessageAndStatus) {
    Generate({"-sym", "game.sym"});
    WriteFile(dir_.File("version70000.txt"), "[VERSION_NUMBER] 70000\n");
    WriteFile(dir_.File("bad.txt"), "[1,2,3,4,5],\n [1,2,3,4,5]]");
    WriteFile(dir_.File("unknown.txt"), "Alpha\nAlphas\n");
    const VerifyFailure& c = GetParam();
    ToolResult result = RunVerify(c.extra);
    EXPECT_EQ(result.out, (c.versionLineFirst ? std::string(versionLine) : "") + c.out);
    EXPECT_EQ(result.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, VerifySteps,
    ::testing::Values(
        VerifyFailure{"Sku",
                      {"-sku", "65536", "-version", "missing.txt"},
                      "Invalid SKU, 65536. SKU must be 0..65535\n",
                      1,
                      false},
        VerifyFailure{"VersionFile",
                      {"-version", "missing.txt", "-verify", "missing.txt"},
                      "Failed to open file 'missing.txt'\n",
                      2,
                      false},
        VerifyFailure{"Version",
                      {"-version", "version70000.txt"},
                      "Invalid game version, 70000. Version must be 0..65535\n",
                      3,
                      false},
        // The records file is read right after the version step, before the list.
        VerifyFailure{"RecordsFileMissing",
                      {"-verify", "missing.txt", "-funcs", "missing.txt", "-elf", "missing.elf"},
                      "Failed to open file 'missing.txt'\n",
                      5,
                      true},
        VerifyFailure{
            "RecordsFileIsAFolder", {"-verify", "."}, "Failed to open file '.'\n", 5, true},
        VerifyFailure{"RecordsFileMalformed",
                      {"-verify", "bad.txt", "-funcs", "missing.txt"},
                      "Records file 'bad.txt' is malformed at line 2, column 13.\n",
                      12,
                      true},
        VerifyFailure{"FunctionList",
                      {"-funcs", "missing.txt", "-elf", "missing.elf"},
                      "Failed to open file 'missing.txt'\n",
                      4,
                      true},
        VerifyFailure{"Executable",
                      {"-elf", "missing.elf", "-sym", "missing.sym"},
                      "Failed to open file 'missing.elf'\n",
                      5,
                      true},
        VerifyFailure{"ExecutableOfTheOtherConsole",
                      {"-ps4elf", "game.elf"},
                      "'game.elf' is not a PS4 ELF file (Invalid OS ABI).\n",
                      5,
                      true},
        VerifyFailure{
            "Symbols", {"-map", "missing.map"}, "Failed to open file 'missing.map'\n", 6, true},
        VerifyFailure{"Resolution",
                      {"-sym", "game.sym", "-funcs", "unknown.txt", "-relativeto", "None"},
                      "Could not find symbol \"Alphas\" in the symbol file.\n",
                      7,
                      true},
        VerifyFailure{"RelativeTo",
                      {"-sym", "game.sym", "-relativeto", "None"},
                      "Could not find relative-to symbol \"None\" in the symbol file.\n",
                      11,
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

// The inputs are tested in the generation run's order, without -funcs and -out.
TEST(VerifyCommandLine, MissingInputsAreCommandLineErrors) {
    struct Case {
        Args args;
        std::string out;
    };
    const std::string unknownVerify = "Unknown option or missing parameter for option '-verify'\n";
    const Case cases[] = {
        {{"-verify", "r.txt"}, "Missing elf filename\n"},
        {{"-verify", "r.txt", "-version", "v", "-sku", "1"}, "Missing elf filename\n"},
        {{"-verify", "r.txt", "-elf", "e", "-sku", "1"}, "Missing version filename\n"},
        {{"-verify", "r.txt", "-elf", "e", "-version", "v"}, "Missing SKU identifier\n"},
        {{"-verify", "r.txt", "-elf", "e", "-version", "v", "-sku"},
         "Unknown option or missing parameter for option '-sku'\nMissing SKU identifier\n"},
        {{"-elf", "e", "-version", "v", "-sku", "1", "-verify"},
         unknownVerify + "Missing output filename\n"},
        {{"-verify", "", "-elf", "e", "-version", "v", "-sku", "1"}, "Missing output filename\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        ScratchDir dir;
        ToolResult result = RunTool(c.args, dir.Path());
        EXPECT_EQ(result.out, c.out + usageBanner);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, exitStatusOfMinusOne);
        EXPECT_EQ(ListDir(dir.Path()), Names{});
    }
}

}  // namespace
}  // namespace quorvex::testing
