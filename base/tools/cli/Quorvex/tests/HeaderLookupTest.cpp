// Code extraction with program header tables of every size: the index that serves large
// tables must pick the same header as a walk of the table in order, and the positioned
// reads of a file on disk and of bytes in memory must deliver the same bytes. Functions of
// very different lengths, hashed side by side, complete in list order, and every range's
// result comes in order past the ranges that fail.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ToolRunner.h"
#include "platform/InputFile.h"
#include "readers/ElfImage.h"
#include "records/CheckRecord.h"
#include "records/CodeHash.h"
#include "runs/CodeExtraction.h"

namespace quorvex {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

constexpr std::size_t fileSize = 8192;
constexpr std::uint32_t functionLength = 4;

std::uint64_t NextRandom(std::uint64_t& state) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
}

// Overlapping ranges of every kind in a small address space: empty ones, ranges that touch,
// repeats, and a few that end at or just before the last address or wrap past 2^64.
ElfImage MakeImage(std::size_t headerCount, std::uint64_t seed) {
    ElfImage image;
    std::uint64_t state = seed;
    for (std::size_t i = 0; i < headerCount; ++i) {
        ProgramHeader header;
        header.vaddr = NextRandom(state) % 4096;
        header.filesz = NextRandom(state) % 4 == 0 ? 0 : NextRandom(state) % 96;
        header.offset = NextRandom(state) % (fileSize - 200);
        if (i % 37 == 5) {
            header.vaddr = UINT64_MAX - 8;
            // Wraps past 2^64, ends just before 2^64 - 1, or at it.
            constexpr std::uint64_t lengths[] = {20, 7, 8};
            header.filesz = lengths[(i / 37) % 3];
        }
        image.programHeaders.push_back(header);
    }
    return image;
}

// What extraction must give for one function at address: the hash of the bytes found
// through the first covering header in table order, or no value when none covers it.
std::optional<std::uint32_t> ExpectedHash(const ElfImage& image, const std::string& file,
                                          std::uint64_t address) {
    for (const ProgramHeader& header : image.programHeaders) {
        if (header.vaddr <= address && address <= header.vaddr + header.filesz) {
            std::uint64_t position = address - header.vaddr + header.offset;
            const auto* bytes = reinterpret_cast<const unsigned char*>(file.data()) + position;
            return ComputeCodeHash(bytes, bytes + functionLength);
        }
    }
    return std::nullopt;
}

void ExpectSameLookups(const ElfImage& image, const std::string& file, const InputFile& input) {
    std::vector<std::uint64_t> addresses;
    for (std::uint64_t address = 0; address < 4200; ++address) {
        addresses.push_back(address);
    }
    for (std::uint64_t back = 0; back < 12; ++back) {
        addresses.push_back(UINT64_MAX - back);
    }
    // Every covered address in one list, which must succeed whole; a sample of the others
    // one by one, as extraction stops at the first that fails.
    FunctionList covered;
    std::vector<std::uint32_t> expectedHashes;
    std::vector<std::uint64_t> uncovered;
    for (std::uint64_t address : addresses) {
        if (std::optional<std::uint32_t> expected = ExpectedHash(image, file, address)) {
            FunctionEntry& entry = covered.emplace_back();
            entry.text = "f" + std::to_string(address);
            entry.address = address;
            entry.length = functionLength;
            expectedHashes.push_back(*expected);
        } else {
            uncovered.push_back(address);
        }
    }
    // Offsets from a base of 0: the addresses just below 2^64 give small negative ones.
    ASSERT_TRUE(ExtractFunctionCode(covered, image, input, 0, false, 0, false));
    for (std::size_t i = 0; i < covered.size(); ++i) {
        ASSERT_EQ(covered[i].hash, expectedHashes[i]) << covered[i].text;
    }
    std::string expectedOutput;
    CaptureStdout();
    std::size_t step = 1 + uncovered.size() / 64;
    for (std::size_t i = 0; i < uncovered.size(); ++i) {
        if (i % step != 0 && uncovered[i] < 4200) {
            continue;  // every one near 2^64, a sample of the rest
        }
        FunctionList one(1);
        one[0].text = "f";
        one[0].address = uncovered[i];
        one[0].length = functionLength;
        EXPECT_FALSE(ExtractFunctionCode(one, image, input, 0, false, 0, false))
            << "address " << uncovered[i];
        expectedOutput += "Could not find appropriate elf section for symbol \"f\".\n";
    }
    EXPECT_EQ(GetCapturedStdout(), expectedOutput);
}

std::string MakeFile() {
    std::string file(fileSize, '\0');
    std::uint64_t state = 99;
    for (char& byte : file) {
        byte = static_cast<char>(NextRandom(state));
    }
    return file;
}

TEST(HeaderLookup, EveryTableSizePicksTheFirstCoveringHeader) {
    std::string file = MakeFile();
    testing::ScratchDir scratch;
    const std::string path = scratch.File("game.elf");
    testing::WriteFile(path, file);
    InputFile onDisk;
    ASSERT_TRUE(OpenInputFile(path.c_str(), onDisk));
    InputFile inMemory = InputFromBytes(file.data(), file.size());

    for (std::size_t headerCount : {0u, 1u, 3u, 16u, 17u, 60u, 400u}) {
        SCOPED_TRACE(std::to_string(headerCount) + " program headers");
        ElfImage image = MakeImage(headerCount, headerCount + 1);
        ExpectSameLookups(image, file, onDisk);
        ExpectSameLookups(image, file, inMemory);
    }
    CloseInputFile(onDisk);
}

// Functions are hashed several at a time and finish out of order; every entry must still
// be completed, and every dump and failure printed, exactly in list order, and no entry
// after a failing one touched. Long functions sit among runs of short and empty ones, so
// that the short ones finish far ahead of a long one.
TEST(HeaderLookup, FunctionsHashedSideBySideCompleteInListOrder) {
    std::string file = MakeFile();
    InputFile input = InputFromBytes(file.data(), file.size());
    ElfImage image;
    // The same bytes at a low address and at one whose offset from 0 is too large.
    image.programHeaders.push_back(ProgramHeader{1, 5, 0, 0x1000, 0x1000, fileSize, fileSize, 0});
    image.programHeaders.push_back(
        ProgramHeader{1, 5, 0, 0x100000000, 0x100000000, fileSize, fileSize, 0});

    FunctionList all;
    std::uint64_t state = 5;
    for (int i = 0; i < 400; ++i) {
        FunctionEntry& entry = all.emplace_back();
        entry.text = "f" + std::to_string(i);
        entry.length = i % 97 == 0 ? 3000 + static_cast<std::uint32_t>(i) : NextRandom(state) % 41;
        entry.address = 0x1000 + NextRandom(state) % (fileSize - entry.length + 1);
        entry.flags = i;
    }
    // failAt: the entry that fails (none when past the end), and how.
    enum class Fault { None, NoHeader, Unreadable, OffsetTooLarge };
    struct Case {
        std::size_t failAt;
        Fault fault;
    };
    for (Case c :
         {Case{all.size(), Fault::None}, Case{0, Fault::NoHeader}, Case{130, Fault::Unreadable},
          Case{200, Fault::OffsetTooLarge}, Case{399, Fault::NoHeader}}) {
        SCOPED_TRACE("failure at " + std::to_string(c.failAt));
        FunctionList list = all;
        if (c.fault == Fault::NoHeader) {
            list[c.failAt].address = 0x900000;
        } else if (c.fault == Fault::Unreadable) {
            list[c.failAt].address = 0x1000 + fileSize - 2;
            list[c.failAt].length = 3;
        } else if (c.fault == Fault::OffsetTooLarge) {
            list[c.failAt].address = 0x100000000;
            // A later entry that cannot be read must not be the one reported.
            list[c.failAt + 1].address = 0x900000;
        }
        const FunctionList before = list;

        std::string expected;
        CaptureStdout();
        for (std::size_t i = 0; i < list.size() && i < c.failAt; ++i) {
            const FunctionEntry& entry = before[i];
            const auto* bytes =
                reinterpret_cast<const unsigned char*>(file.data()) + (entry.address - 0x1000);
            std::printf("%s:\n", entry.text.c_str());
            PrintRecordDump({7, static_cast<std::uint32_t>(entry.address), entry.length,
                             ComputeCodeHash(bytes, bytes + entry.length),
                             static_cast<std::uint32_t>(entry.flags)});
        }
        if (c.fault == Fault::NoHeader) {
            std::printf("Could not find appropriate elf section for symbol \"%s\".\n",
                        before[c.failAt].text.c_str());
        } else if (c.fault == Fault::Unreadable) {
            std::printf("Could not read from elf file for symbol \"%s\".\n",
                        before[c.failAt].text.c_str());
        } else if (c.fault == Fault::OffsetTooLarge) {
            std::printf(
                "Symbol \"%s\" has a relative offset of 0x100000000 after relative offset "
                "applied, which is too large.\n",
                before[c.failAt].text.c_str());
        }
        expected = GetCapturedStdout();

        CaptureStdout();
        bool extracted = ExtractFunctionCode(list, image, input, 0, false, 7, true);
        EXPECT_EQ(GetCapturedStdout(), expected);
        EXPECT_EQ(extracted, c.fault == Fault::None);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const FunctionEntry& entry = before[i];
            if (i < c.failAt) {
                const auto* bytes =
                    reinterpret_cast<const unsigned char*>(file.data()) + (entry.address - 0x1000);
                ASSERT_EQ(list[i].hash, ComputeCodeHash(bytes, bytes + entry.length)) << i;
                ASSERT_EQ(list[i].offset, static_cast<std::uint32_t>(entry.address)) << i;
            } else if (i > c.failAt) {
                ASSERT_EQ(list[i].hash, 0u) << i;
                ASSERT_EQ(list[i].offset, 0u) << i;
            }
            ASSERT_EQ(list[i].address, entry.address) << i;
        }
    }
}

// The verify run goes on past a range that fails: the extraction gives every range's
// result in order, failures among hashes, whichever lane each hash finished in.
TEST(HeaderLookup, ExtractionGivesEveryResultInOrderPastFailures) {
    std::string file = MakeFile();
    InputFile input = InputFromBytes(file.data(), file.size());
    ElfImage image;
    image.programHeaders.push_back(ProgramHeader{1, 5, 0, 0x1000, 0x1000, fileSize, fileSize, 0});
    const auto hashAt = [&file](std::uint64_t address, std::uint32_t length) {
        const auto* bytes =
            reinterpret_cast<const unsigned char*>(file.data()) + (address - 0x1000);
        return CodeHashResult{CodeHashOutcome::Hashed, ComputeCodeHash(bytes, bytes + length)};
    };
    const CodeHashResult noHeader{CodeHashOutcome::NoProgramHeader, 0};
    const CodeHashResult unreadable{CodeHashOutcome::Unreadable, 0};

    std::vector<CodeRange> ranges;
    std::vector<CodeHashResult> expected;
    std::uint64_t state = 11;
    for (std::uint32_t i = 0; i < 300; ++i) {
        CodeRange range;
        range.length = i % 61 == 0 ? 5000 : static_cast<std::uint32_t>(NextRandom(state) % 50);
        range.address = 0x1000 + NextRandom(state) % (fileSize - range.length + 1);
        CodeHashResult result = hashAt(range.address, range.length);
        switch (i % 23) {
            case 3:  // below every header
                range.address = 0x800;
                result = noHeader;
                break;
            case 7:  // runs past the file's end
                range.address = 0x1000 + fileSize - 1;
                range.length = 2;
                result = unreadable;
                break;
            default:
                break;
        }
        ranges.push_back(range);
        expected.push_back(result);
    }
    // Failures in a row longer than the read-ahead window.
    for (std::size_t i = 100; i < 200; ++i) {
        ranges[i] = CodeRange{0x800, 4};
        expected[i] = noHeader;
    }

    CodeExtraction extraction(image, input, ranges.size(),
                              [&ranges](std::size_t index) { return ranges[index]; });
    std::size_t index = 0;
    CodeHashResult result;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        ASSERT_TRUE(extraction.Next(index, result)) << i;
        ASSERT_EQ(index, i);
        ASSERT_EQ(result.outcome, expected[i].outcome) << i;
        ASSERT_EQ(result.hash, expected[i].hash) << i;
    }
    EXPECT_FALSE(extraction.Next(index, result));

    CodeExtraction none(image, input, 0, [&ranges](std::size_t i) { return ranges[i]; });
    EXPECT_FALSE(none.Next(index, result));
}

}  // namespace
}  // namespace quorvex
