// -decode through the built binary: every accepted form of a records file, every fault
// with its line and column, unreadable files, and the round trip from the generation and
// dummy runs' files to the dumps they printed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "GenerationInputs.h"

namespace quorvex::testing {
namespace {

using Names = std::vector<std::string>;

// What -decode must print for these encoded records, the closing line included.
std::string DecodedText(const std::vector<EncodedRecord>& records, const std::string& path) {
    std::string text;
    for (std::size_t i = 0; i < records.size(); ++i) {
        text += "Record " + std::to_string(i) + ":\n" + DumpText(DecodeRecord(records[i]));
    }
    return text + "Decoded " + std::to_string(records.size()) + " records from '" + path + "'.\n";
}

std::string RecordsBefore(const std::vector<EncodedRecord>& records) {
    std::string text;
    for (std::size_t i = 0; i < records.size(); ++i) {
        text += "Record " + std::to_string(i) + ":\n" + DumpText(DecodeRecord(records[i]));
    }
    return text;
}

// Decodes bytes written to r.txt in a fresh folder; the file is left as it was.
ToolResult Decode(const std::string& bytes) {
    ScratchDir dir;
    WriteFile(dir.File("r.txt"), bytes);
    ToolResult result = RunTool({"-decode", "r.txt"}, dir.Path());
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ListDir(dir.Path()), Names{"r.txt"});
    EXPECT_TRUE(ReadFile(dir.File("r.txt")) == bytes);
    return result;
}

const EncodedRecord first{1, 2, 3, 4, 5};
const EncodedRecord second{0xFFFFFFFF, 0x80000000, 7, 0x7FFFFFFF, 0};

struct AcceptedCase {
    const char* name;
    std::string text;
    std::vector<EncodedRecord> records;
};

TEST(Decode, AcceptsWhatTheToolWritesAndWhatUsersPaste) {
    const AcceptedCase cases[] = {
        {"Empty", "", {}},
        {"WhiteSpaceOnly", " \t\r\n\n", {}},
        {"EmptyArray", "[]", {}},
        {"EmptyArraySpaced", "\n[ \r\n ]\n", {}},
        {"AsWritten", "[1,2,3,4,5],[-1,-2147483648,7,2147483647,0],", {first, second}},
        {"LastCommaLeftOut", "[1,2,3,4,5],[-1,-2147483648,7,2147483647,0]", {first, second}},
        {"UnsignedSpellingsAndLeadingZeros",
         "[0001,2,3,4,05],[4294967295,2147483648,0000007,2147483647,-0],",
         {first, second}},
        {"SpacedOverLines",
         "\t[ 1 ,\r\n2 , 3,4,5 ] ,\n\n[-1,-2147483648,7,2147483647,0]\r\n",
         {first, second}},
        {"Enclosed", "[[1,2,3,4,5],[-1,-2147483648,7,2147483647,0]]", {first, second}},
        {"EnclosedWithLastComma",
         "[\n  [1,2,3,4,5],\n  [-1,-2147483648,7,2147483647,0],\n]\n",
         {first, second}},
        {"EnclosedSingle", " [ [1,2,3,4,5] ] ", {first}},
    };
    for (const AcceptedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ToolResult result = Decode(c.text);
        EXPECT_EQ(result.out, DecodedText(c.records, "r.txt"));
        EXPECT_EQ(result.status, 0);
    }
}

struct MalformedCase {
    const char* name;
    std::string text;
    std::vector<EncodedRecord> before;  // the records printed before the message
    int line;
    int column;
};

TEST(Decode, MalformedFilesNameTheFirstTokenThatDoesNotFit) {
    const MalformedCase cases[] = {
        {"StrayAtStart", "x", {}, 1, 1},
        {"NumberAtStart", "  1,2", {}, 1, 3},
        {"CommaAtStart", ",", {}, 1, 1},
        {"CloseAtStart", "]", {}, 1, 1},
        {"TwoCommas", "[1,2,3,4,5],,", {first}, 1, 13},
        {"StrayAfterRecord", "[1,2,3,4,5]x", {first}, 1, 12},
        {"NoCommaBetweenRecords", "[1,2,3,4,5]\n[1,2,3,4,5]", {first}, 2, 1},
        {"FourNumbers", "[1,2,3,4]", {}, 1, 9},
        {"SixNumbers", "[1,2,3,4,5,6]", {}, 1, 11},
        {"MinusAlone", "[1,2,3,4,5],\r\n[1,2,-,4,5]", {first}, 2, 6},
        {"MinusBeforeSpace", "[1,- 2,3,4,5]", {}, 1, 4},
        {"PlusSign", "[+1,2,3,4,5]", {}, 1, 2},
        {"AboveTheRange", "[1,2,4294967296,4,5]", {}, 1, 6},
        {"BelowTheRange", "[1,2,-2147483649,4,5]", {}, 1, 6},
        {"ManyDigits", "[1,2,3,4,000000000000000000000000000000000000009999999999]", {}, 1, 10},
        {"DigitsThenLetter", "[1,2,3a,4,5]", {}, 1, 7},
        {"EndsInsideARecord", "[1,2,3,4,5],[1,2", {first}, 1, 17},
        {"EndsAfterALineFeed", "[1,2,3,4,5],[\n", {first}, 2, 1},
        {"EnclosedNotClosed", "[[1,2,3,4,5]", {first}, 1, 13},
        {"EnclosedThenMore", "[[1,2,3,4,5]],", {first}, 1, 14},
        {"EnclosedTwice", "[[[1,2,3,4,5]]]", {}, 1, 3},
        {"EmptyArrayThenComma", "[],", {}, 1, 3},
        {"ArrayOfCommaOnly", "[,]", {}, 1, 2},
        {"CloseAfterLastComma", "[1,2,3,4,5],]", {first}, 1, 13},
        {"NulByte", std::string("[1,2,3,4,5],\0", 13), {first}, 1, 13},
        {"ColumnsCountBytes", "[1,2,3,4,5],\n\t\xc3\xa9", {first}, 2, 2},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ToolResult result = Decode(c.text);
        EXPECT_EQ(result.out,
                  RecordsBefore(c.before) + "Records file 'r.txt' is malformed at line " +
                      std::to_string(c.line) + ", column " + std::to_string(c.column) + ".\n");
        EXPECT_EQ(result.status, 12);
    }
}

// A file longer than one piece of the reader (a quarter of a MiB): the records of the
// pieces before the fault are printed as they are read, and the fault is found where it
// stands, in a record cut by the end of a piece or well past it.
TEST(Decode, AFaultAfterTheFirstPieceFollowsEveryRecordBeforeIt) {
    const std::string line = "[1,2,3,4,5],\r\n";
    // The record at this index starts 8 bytes before the first piece ends.
    const std::size_t cutIndex = (std::size_t{256} << 10) / line.size();
    ASSERT_EQ((std::size_t{256} << 10) - cutIndex * line.size(), 8u);
    struct Case {
        const char* name;
        std::size_t goodRecords;
        std::string tail;
        std::size_t printed;  // records printed before the message
        std::size_t line;
        int column;
    };
    const Case cases[] = {
        {"StrayByteFirstOfTheSecondPiece", cutIndex, "[1,2,3,4;5],", cutIndex, cutIndex + 1, 9},
        {"NumberCutByThePieceEndOutOfRange", cutIndex, "[1,2,3,4999999999,5],", cutIndex,
         cutIndex + 1, 8},
        {"NoCommaFarPastThePiece", 30000, "[1,2,3,4,5]\r\n[1", 30001, 30002, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (std::size_t i = 0; i < c.goodRecords; ++i) {
            text += line;
        }
        ToolResult result = Decode(text + c.tail);
        EXPECT_EQ(result.out, RecordsBefore(std::vector<EncodedRecord>(c.printed, first)) +
                                  "Records file 'r.txt' is malformed at line " +
                                  std::to_string(c.line) + ", column " + std::to_string(c.column) +
                                  ".\n");
        EXPECT_EQ(result.status, 12);
    }
}

// Writes head, then count copies of filler, then tail to path, a MiB at a time, so that a
// file of gigabytes needs no text of its size in the test.
void WriteLongFile(const std::string& path, const std::string& head, char filler,
                   std::uint64_t count, const std::string& tail) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    const std::string piece(std::size_t{1} << 20, filler);
    bool written = std::fwrite(head.data(), 1, head.size(), file) == head.size();
    for (std::uint64_t left = count; written && left > 0;) {
        std::size_t size = left < piece.size() ? static_cast<std::size_t>(left) : piece.size();
        written = std::fwrite(piece.data(), 1, size, file) == size;
        left -= size;
    }
    written = written && std::fwrite(tail.data(), 1, tail.size(), file) == tail.size();
    EXPECT_EQ(std::fclose(file), 0);
    EXPECT_TRUE(written) << path;
}

// Lines and columns beyond 2^31 are printed whole: a fault after 2^31 + 10 line feeds, and
// one after 2^31 + 10 blanks on a line. Each file is written, decoded once and removed.
TEST(Decode, FaultPositionsBeyondTwoGiBArePrintedWhole) {
    struct Case {
        std::string head;
        char filler;
        const char* position;
    };
    const std::uint64_t count = (std::uint64_t{1} << 31) + 10;
    const Case cases[] = {
        {"", '\n', "line 2147483659, column 1"},
        {"[1,2,3,4,5],\n", ' ', "line 2, column 2147483659"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        ScratchDir dir;
        WriteLongFile(dir.File("r.txt"), c.head, c.filler, count, "x");
        ToolResult result = RunTool({"-decode", "r.txt"}, dir.Path());
        std::filesystem::remove(PathOf(dir.File("r.txt")));
        EXPECT_EQ(result.out, RecordsBefore(c.head.empty() ? std::vector<EncodedRecord>{}
                                                           : std::vector<EncodedRecord>{first}) +
                                  "Records file 'r.txt' is malformed at " + c.position + ".\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 12);
    }
}

TEST(Decode, AFileThatCannotBeReadEndsWithFive) {
    ScratchDir dir;
    MakeFolder(dir.File("folder"));
    for (const std::string path : {"missing.txt", "folder", ""}) {
        ToolResult result = RunTool({"-decode", path}, dir.Path());
        EXPECT_EQ(result.out, "Failed to open file '" + path + "'\n") << path;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 5);
    }
    EXPECT_EQ(ListDir(dir.Path()), Names{"folder"});
}

// -decode runs the moment it is read: arguments before it have been read, later ones are
// never looked at, and no output file is needed. The path is printed as typed.
TEST(Decode, RunsTheMomentItIsRead) {
    ScratchDir dir;
    MakeFolder(dir.File("sub"));
    WriteFile(dir.File("sub/r.txt"), "[1,2,3,4,5],");
    ToolResult result = RunTool({"stray", "-verbose", "-DECODE", "./sub/../sub/r.txt", "-out",
                                 "-crc", "missing", "-decode"},
                                dir.Path());
    EXPECT_EQ(result.out, "Unknown option or missing parameter for option 'stray'\n" +
                              DecodedText({first}, "./sub/../sub/r.txt"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ListDir(dir.Path()), Names{"sub"});

    // Without its file, it is an unrecognised option like any other.
    result = RunTool({"-out", "o", "-decode"}, dir.Path());
    EXPECT_EQ(result.out,
              "Unknown option or missing parameter for option '-decode'\n"
              "Missing elf filename\n" +
                  std::string(usageBanner));
    EXPECT_EQ(result.status, exitStatusOfMinusOne);
}

// The dump blocks of a verbose run's output: from each "Version:" line to the empty line
// that ends its dump.
std::vector<std::string> DumpBlocks(const std::string& out) {
    std::vector<std::string> blocks;
    for (std::size_t at = out.find("Version: "); at != std::string::npos;
         at = out.find("Version: ", at)) {
        std::size_t end = out.find("\n\n", at) + 2;
        blocks.push_back(out.substr(at, end - at));
        at = end;
    }
    return blocks;
}

std::string DecodedFromDumps(const std::vector<std::string>& blocks, const std::string& path) {
    std::string text;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        text += "Record " + std::to_string(i) + ":\n" + blocks[i];
    }
    return text + "Decoded " + std::to_string(blocks.size()) + " records from '" + path + "'.\n";
}

TEST_F(Generation, DecodedRecordsAreTheVerboseDumps) {
    ToolResult run = Run({"-sym", "game.sym", "-verbose"});
    ASSERT_EQ(run.status, 0) << run.out;
    std::vector<std::string> blocks = DumpBlocks(run.out);
    ASSERT_EQ(blocks.size(), 3u);

    ToolResult decoded = RunTool({"-decode", "out.txt"}, dir_.Path());
    EXPECT_EQ(decoded.out, DecodedFromDumps(blocks, "out.txt"));
    EXPECT_EQ(decoded.status, 0);
}

TEST(Decode, DummyRecordsDecodeToTheVerboseDumps) {
    for (const Args& range : {Args{}, Args{"-addrRange", "10000", "20000"}}) {
        SCOPED_TRACE(range.size());
        ScratchDir dir;
        Args args{"-out", "decoys.txt", "-verbose", "-dummyCRCs", "9", "25", "-sku", "4"};
        args.insert(args.end(), range.begin(), range.end());
        ToolResult run = RunTool(args, dir.Path());
        ASSERT_EQ(run.status, 0) << run.out;
        std::vector<std::string> blocks = DumpBlocks(run.out);
        ASSERT_EQ(blocks.size(), 25u);

        ToolResult decoded = RunTool({"-decode", "decoys.txt"}, dir.Path());
        EXPECT_EQ(decoded.out, DecodedFromDumps(blocks, "decoys.txt"));
        EXPECT_EQ(decoded.status, 0);
    }
}

}  // namespace
}  // namespace quorvex::testing
