// -crc through the built binary: the hash of every byte of a file, read in blocks, from
// regular files and FIFOs alike, run the moment the option is met.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures/ToolRunner.h"
#include "records/CodeHash.h"

namespace quorvex::testing {
namespace {

using Args = std::vector<std::string>;
using Names = std::vector<std::string>;

constexpr std::size_t readBlock = std::size_t{1} << 20;  // the tool's read block, 1 MiB

// The one-at-a-time hash written independently of the tool, in its multiplying form.
std::uint32_t ReferenceHash(std::uint32_t seed, const std::string& bytes) {
    std::uint32_t h = seed;
    for (char c : bytes) {
        h += static_cast<unsigned char>(c);
        h *= 1025u;
        h ^= h >> 6;
    }
    h *= 9u;
    h ^= h >> 11;
    h *= 32769u;
    return h;
}

std::uint32_t HashOf(const std::string& bytes) {
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    return ComputeCodeHash(begin, begin + bytes.size());
}

std::string HashLines(const std::string& path, std::uint32_t hash) {
    char value[16];
    std::snprintf(value, sizeof value, "0x%08x\n", static_cast<unsigned>(hash));
    return "CRC for \"" + path + "\" is:\n" + value;
}

// Bytes without a period, so that a block read twice, dropped or reordered changes the hash.
std::string PatternBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string EveryByteValue() {
    std::string bytes;
    for (int value = 255; value >= 0; --value) {
        bytes += static_cast<char>(value);
    }
    return bytes + std::string(2, '\0');  // a file may also end in NUL bytes
}

// The oracle for the binary's output: ComputeCodeHash must be the published hash (seed 0
// gives the published values) started from HashSeed, bytes taken as 0..255.
TEST(FileHash, CodeHashIsTheSeededOneAtATimeHash) {
    EXPECT_EQ(ReferenceHash(0, "a"), 0xca2e9442u);
    EXPECT_EQ(ReferenceHash(0, "The quick brown fox jumps over the lazy dog"), 0x519e91f5u);
    for (const std::string& bytes : {std::string(), EveryByteValue(), PatternBytes(1000)}) {
        EXPECT_EQ(HashOf(bytes), ReferenceHash(HashSeed, bytes)) << bytes.size();
    }
}

struct ContentCase {
    const char* name;
    std::string (*make)();
};

void PrintTo(const ContentCase& c, std::ostream* os) {
    *os << c.name;
}

class FileHashContents : public ::testing::TestWithParam<ContentCase> {};

TEST_P(FileHashContents, PrintsTheHashOfEveryByte) {
    ScratchDir scratch;
    const std::string bytes = GetParam().make();
    WriteFile(scratch.File("data.bin"), bytes);
    ToolResult result = RunTool({"-crc", "data.bin"}, scratch.Path());
    EXPECT_EQ(result.out, HashLines("data.bin", HashOf(bytes)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ListDir(scratch.Path()), Names{"data.bin"});
    EXPECT_TRUE(ReadFile(scratch.File("data.bin")) == bytes);
}

const ContentCase contentCases[] = {
    {"Empty", [] { return std::string(); }},
    {"NulAndHighBytes", EveryByteValue},
    {"OneByteShortOfABlock", [] { return PatternBytes(readBlock - 1); }},
    {"ExactlyOneBlock", [] { return PatternBytes(readBlock); }},
    {"OneBytePastABlock", [] { return PatternBytes(readBlock + 1); }},
    {"ThreeBlocksAndSevenBytes", [] { return PatternBytes(3 * readBlock + 7); }},
};

INSTANTIATE_TEST_SUITE_P(FileHash, FileHashContents, ::testing::ValuesIn(contentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be read ends with the status of an input file that cannot be opened.
TEST(FileHash, UnreadablePathIsReportedWithStatusFive) {
    ScratchDir scratch;
    MakeFolder(scratch.File("folder"));
    for (const std::string path : {"missing.bin", "folder", "folder/", ""}) {
        ToolResult result = RunTool({"-crc", path}, scratch.Path());
        EXPECT_EQ(result.out, "Failed to open file '" + path + "'\n") << path;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 5);
    }
    EXPECT_EQ(ListDir(scratch.Path()), Names{"folder"});
    EXPECT_EQ(ListDir(scratch.File("folder")), Names{});
}

#ifndef _WIN32
TEST(FileHash, ReadsAFifoToItsEnd) {
    ScratchDir scratch;
    // More than a pipe buffers and more than one read block, so the tool must keep reading
    // while the writer refills the pipe.
    const std::string bytes = PatternBytes(2 * readBlock + 12345);
    WriteFile(scratch.File("source"), bytes);
    ASSERT_EQ(mkfifo(scratch.File("pipe").c_str(), 0600), 0);
    // The writer runs beside the tool. Should the tool not read the FIFO to its end, the
    // writer would stay blocked, so it is ended once the tool has returned.
    const std::string script =
        "cat source > pipe 2>/dev/null & writer=$!\n"
        "\"$0\" -crc pipe\n"
        "status=$?\n"
        "kill $writer 2>/dev/null\n"
        "exit $status\n";
    ToolResult result = RunCommand({"/bin/sh", "-c", script, ToolBinary()}, scratch.Path());
    EXPECT_EQ(result.out, HashLines("pipe", HashOf(bytes)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}
#endif

// -crc runs when it is met: arguments before it are read (their unknown-option lines
// printed) but set nothing that matters, those after it are never examined, and none of
// the tests for the other runs is made.
TEST(FileHash, RunsTheMomentItIsMet) {
    ScratchDir scratch;
    const std::string data = "data\n";
    const std::string other = std::string("\x80\x00\xff", 3);
    const std::string optionNamed = "named like an option";
    WriteFile(scratch.File("data.bin"), data);
    WriteFile(scratch.File("b.bin"), other);
    WriteFile(scratch.File("-out"), optionNamed);
    struct Case {
        Args args;
        std::string out;
    };
    const Case cases[] = {
        {{"-CRC", "data.bin"}, HashLines("data.bin", HashOf(data))},
        {{"-crc", "./data.bin"}, HashLines("./data.bin", HashOf(data))},
        {{"-verbose", "-crc", "data.bin"}, HashLines("data.bin", HashOf(data))},
        {{"stray", "-verbose", "-sku", "70000", "-addrRange", "0", "100", "-crc", "data.bin",
          "-out", "o", "-addrRange", "g", "g", "late"},
         UnknownOptionLine("stray") + HashLines("data.bin", HashOf(data))},
        {{"-dummyCRCs", "1", "1", "-out", "o", "-crc", "b.bin"}, HashLines("b.bin", HashOf(other))},
        {{"-crc", "data.bin", "-crc", "b.bin"}, HashLines("data.bin", HashOf(data))},
        {{"-crc", "-out"}, HashLines("-out", HashOf(optionNamed))},
        {{"-elf", "-crc", "-crc", "b.bin"}, HashLines("b.bin", HashOf(other))},
    };
    for (const Case& c : cases) {
        ToolResult result = RunTool(c.args, scratch.Path());
        EXPECT_EQ(result.out, c.out) << c.args[0];
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
    EXPECT_EQ(ListDir(scratch.Path()), (Names{"-out", "b.bin", "data.bin"}));
    EXPECT_EQ(ReadFile(scratch.File("data.bin")), data);
    EXPECT_EQ(ReadFile(scratch.File("b.bin")), other);
    EXPECT_EQ(ReadFile(scratch.File("-out")), optionNamed);
}

TEST(FileHash, CrcWithoutItsFileIsAnUnknownOption) {
    const std::string banner = usageBanner;
    struct Case {
        Args args;
        std::string out;
    };
    const Case cases[] = {
        {{"-crc"}, UnknownOptionLine("-crc") + "Missing output filename\n" + banner},
        {{"-out", "o", "-crc"}, UnknownOptionLine("-crc") + "Missing elf filename\n" + banner},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        ToolResult result = RunTool(c.args, scratch.Path());
        EXPECT_EQ(result.out, c.out) << c.args.size();
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, exitStatusOfMinusOne);
        EXPECT_EQ(ListDir(scratch.Path()), Names{});
    }
}

}  // namespace
}  // namespace quorvex::testing
