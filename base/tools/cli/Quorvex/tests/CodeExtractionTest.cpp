// Code extraction of many functions: hashed several at a time, they still complete, and
// print, in list order, and a failure stops the generation run's list at its entry; every
// range's result comes in order past the ranges that fail.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/TestText.h"
#include "platform/InputFile.h"
#include "readers/ElfImage.h"
#include "records/CheckRecord.h"
#include "records/CodeHash.h"
#include "runs/CodeExtraction.h"

namespace quorvex {
namespace {

using testing::SucceedsOrPrints;

using testing::NextRandom;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

constexpr std::size_t fileSize = 8192;

// The hash of length bytes of file at address, file's bytes lying at 0x1000 on.
std::uint32_t HashAt(const std::string& file, std::uint64_t address, std::uint32_t length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data()) + (address - 0x1000);
    return ComputeCodeHash(bytes, bytes + length);
}

// Functions are hashed several at a time and finish out of order; every entry must still
// be completed, and every dump and failure printed, exactly in list order, and no entry
// after a failing one touched. Long functions sit among runs of short and empty ones, so
// that the short ones finish far ahead of a long one.
TEST(CodeExtraction, FunctionsHashedSideBySideCompleteInListOrder) {
    std::string file = testing::RandomBytes(fileSize, 99);
    InputFile input = InputFromBytes(file.data(), file.size());
    ElfImage image;
    // The same bytes at a low address and at one whose offset from 0 is too large.
    image.programHeaders.push_back(ProgramHeader{.offset = 0, .vaddr = 0x1000, .filesz = fileSize});
    image.programHeaders.push_back(
        ProgramHeader{.offset = 0, .vaddr = 0x100000000, .filesz = fileSize});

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
            std::printf("%s:\n", entry.text.c_str());
            PrintRecordDump({7, static_cast<std::uint32_t>(entry.address), entry.length,
                             HashAt(file, entry.address, entry.length),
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
        bool extracted =
            SucceedsOrPrints(ExtractFunctionCode(list, image, input, 0, false, 7, true));
        EXPECT_EQ(GetCapturedStdout(), expected);
        EXPECT_EQ(extracted, c.fault == Fault::None);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const FunctionEntry& entry = before[i];
            if (i < c.failAt) {
                ASSERT_EQ(list[i].hash, HashAt(file, entry.address, entry.length)) << i;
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
TEST(CodeExtraction, ExtractionGivesEveryResultInOrderPastFailures) {
    std::string file = testing::RandomBytes(fileSize, 99);
    InputFile input = InputFromBytes(file.data(), file.size());
    ElfImage image;
    image.programHeaders.push_back(ProgramHeader{.offset = 0, .vaddr = 0x1000, .filesz = fileSize});
    const auto hashAt = [&file](std::uint64_t address, std::uint32_t length) {
        return CodeHashResult{CodeHashOutcome::Hashed, HashAt(file, address, length)};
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
