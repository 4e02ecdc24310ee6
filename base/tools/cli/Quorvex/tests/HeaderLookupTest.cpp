// The program header lookup of code extraction with tables of every size: the index that
// serves large tables must pick the same header as a walk of the table in order, and the
// positioned reads of a file on disk and of bytes in memory must deliver the same bytes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fixtures/TestText.h"
#include "fixtures/ToolRunner.h"
#include "platform/InputFile.h"
#include "readers/ElfImage.h"
#include "records/CodeHash.h"
#include "runs/CodeExtraction.h"

namespace quorvex {
namespace {

using testing::SucceedsOrPrints;

using testing::NextRandom;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

constexpr std::size_t fileSize = 8192;
constexpr std::uint32_t functionLength = 4;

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
    ASSERT_TRUE(SucceedsOrPrints(ExtractFunctionCode(covered, image, input, 0, false, 0, false)));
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
        EXPECT_FALSE(SucceedsOrPrints(ExtractFunctionCode(one, image, input, 0, false, 0, false)))
            << "address " << uncovered[i];
        expectedOutput += "Could not find appropriate elf section for symbol \"f\".\n";
    }
    EXPECT_EQ(GetCapturedStdout(), expectedOutput);
}

TEST(HeaderLookup, EveryTableSizePicksTheFirstCoveringHeader) {
    std::string file = testing::RandomBytes(fileSize, 99);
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

}  // namespace
}  // namespace quorvex
