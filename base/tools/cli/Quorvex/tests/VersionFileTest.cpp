/*
 * Checks how a version number is read from text and from a file on disk. Two helpers run the
 * parser or the file reader with standard output captured and return the result, the number and
 * the printed text together, so one set of checks covers all three. Tables of small texts pin down
 * the parsing rules, and the tests with real files then cover line ends and the path shown in
 * messages.
 */
#include "readers/VersionFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fixtures/TestText.h"
#include "fixtures/ToolRunner.h"

namespace quorvex {
namespace {

using testing::SucceedsOrPrints;

// Preset before each call so that a failed call can be shown to leave the number alone. No row
// expects this value, and being nonzero it also tells "not written" from a parsed 0.
constexpr std::int32_t untouched = -12345;

struct VersionOutcome {
    bool found;
    std::int32_t number;
    std::string out;
};

// The text goes in as a bare pointer, so its length is lost and a NUL inside the string ends it.
// The name ver.txt is only a label for the failure message; no file is opened here.
VersionOutcome ParseText(const std::string& text) {
    VersionOutcome outcome{false, untouched, ""};
    ::testing::internal::CaptureStdout();
    // Must run between starting and collecting the capture, or the message would be missing from
    // out.
    outcome.found = SucceedsOrPrints(ParseVersionText(text.c_str(), "ver.txt", outcome.number));
    outcome.out = ::testing::internal::GetCapturedStdout();
    return outcome;
}

VersionOutcome ReadPath(const std::string& path) {
    VersionOutcome outcome{false, untouched, ""};
    ::testing::internal::CaptureStdout();
    outcome.found = SucceedsOrPrints(ReadVersionFile(path.c_str(), outcome.number));
    outcome.out = ::testing::internal::GetCapturedStdout();
    return outcome;
}

struct FoundCase {
    const char* name;
    std::string text;
    std::int32_t number;
};

// Once a tag line is found the call succeeds even with no digits after it, and the number is then
// 0. Bytes up to the blank, and those from 0x80 up, are skipped before the digits, but 0x7f, a
// sign or '#' stops the search. Digits that exceed 32 bits stop at the maximum: 2147483648 gives
// 2147483647.
TEST(VersionFile, ReadsTheNumberAfterTheFirstTagLine) {
    const FoundCase cases[] = {
        {"lower case tag", "[version_number] 7\n", 7},
        {"mixed case tag", "[Version_Number] 7\n", 7},
        {"lines before the tag", "# note\n\n\r\n\r\nfoo [VERSION_NUMBER] 1\n[VERSION_NUMBER] 42\n",
         42},
        {"commented-out tag", "#[VERSION_NUMBER] 5\n[VERSION_NUMBER] 6\n", 6},
        {"leading line ends", "\r\n\n[VERSION_NUMBER] 8", 8},
        {"digits right after the tag", "[VERSION_NUMBER]123\n", 123},
        {"number on a later line", "[VERSION_NUMBER]\r\n\r\n\n  \t77\r\n", 77},
        {"control and high bytes separate", "[VERSION_NUMBER]\x01\x1f\x80\xff 9", 9},
        {"DEL is no separator", "[VERSION_NUMBER] \x7f 9", 0},
        {"comment after the tag is not skipped", "[VERSION_NUMBER]\n# note\n5\n", 0},
        {"equals sign", "[VERSION_NUMBER] =5", 0},
        {"minus sign", "[VERSION_NUMBER] -5", 0},
        {"plus sign", "[VERSION_NUMBER] +5", 0},
        {"text after the digits", "[VERSION_NUMBER] 12abc", 12},
        {"leading zeros stay decimal", "[VERSION_NUMBER] 010", 10},
        {"many leading zeros", "[VERSION_NUMBER] 0000000000000000000001", 1},
        {"tag at the very end", "# x\n[VERSION_NUMBER]", 0},
        {"two tag lines", "[VERSION_NUMBER] 3\n[VERSION_NUMBER] 4\n", 3},
        {"no range check", "[VERSION_NUMBER] 65536", 65536},
        {"largest 32-bit value", "[VERSION_NUMBER] 2147483647", 2147483647},
        {"one beyond saturates", "[VERSION_NUMBER] 2147483648", 2147483647},
        {"far beyond saturates", "[VERSION_NUMBER] 99999999999999999999999", 2147483647},
    };
    for (const FoundCase& c : cases) {
        // The checks don't stop the loop, so the row's name is needed to tell which case failed.
        SCOPED_TRACE(c.name);
        VersionOutcome outcome = ParseText(c.text);
        EXPECT_TRUE(outcome.found);
        EXPECT_EQ(outcome.number, c.number);
        EXPECT_EQ(outcome.out, "");
    }
}

// The tag counts only at the very start of the text or right after a line feed.
TEST(VersionFile, FailsWithoutATagAtTheStartOfALine) {
    const FoundCase cases[] = {
        {"empty text", "", 0},
        {"comments and other lines only", "# [VERSION_NUMBER] 1\nversion 1\n\n", 0},
        {"blank before the tag", " [VERSION_NUMBER] 5\n", 0},
        // A carriage return alone is no line end: the tag is still inside the first line.
        {"tag after a lone CR", "x\r[VERSION_NUMBER] 5\n", 0},
        {"tag after a comment and a lone CR", "# x\r[VERSION_NUMBER] 5\n", 0},
        {"tag cut short by the end", "\n[VERSION_NUMBER", 0},
        {"tag cut short by a NUL", std::string("[VERSION_\0NUMBER] 5", 19), 0},
        // Folding must be ASCII letters only: '{' and DEL are '[' and '_' with bit 5 set.
        {"brace for bracket", "{VERSION_NUMBER} 5\n", 0},
        {"DEL for underscore", "[VERSION\x7fNUMBER] 5\n", 0},
    };
    for (const FoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        VersionOutcome outcome = ParseText(c.text);
        EXPECT_FALSE(outcome.found);
        // Failure must not store a 0, which a caller could mistake for a parsed number.
        EXPECT_EQ(outcome.number, untouched);
        EXPECT_EQ(outcome.out, "Could not find '[VERSION_NUMBER]' in 'ver.txt'\n");
    }
}

TEST(VersionFile, ReadsFilesWithEitherLineEnd) {
    testing::ScratchDir dir;
    testing::WriteFile(dir.File("lf.txt"), "# build\n\n[version_number]\n  321\nrest\n");
    testing::WriteFile(dir.File("crlf.txt"),
                       "# build\r\n\r\n[version_number]\r\n  321\r\nrest\r\n");
    for (const char* name : {"lf.txt", "crlf.txt"}) {
        SCOPED_TRACE(name);
        VersionOutcome outcome = ReadPath(dir.File(name));
        EXPECT_TRUE(outcome.found);
        EXPECT_EQ(outcome.number, 321);
        EXPECT_EQ(outcome.out, "");
    }
}

TEST(VersionFile, NamesTheFileAsGivenWhenItFails) {
    testing::ScratchDir dir;
    std::string missing = dir.File("no such.txt");
    VersionOutcome outcome = ReadPath(missing);
    EXPECT_FALSE(outcome.found);
    EXPECT_EQ(outcome.number, untouched);
    EXPECT_EQ(outcome.out, "Failed to open file '" + missing + "'\n");

    std::string tagless = dir.File("tagless.txt");
    testing::WriteFile(tagless, "# nothing here\n");
    // ReadPath starts again from the preset number, so this check doesn't lean on the missing-file
    // run above.
    outcome = ReadPath(tagless);
    EXPECT_FALSE(outcome.found);
    EXPECT_EQ(outcome.number, untouched);
    EXPECT_EQ(outcome.out, "Could not find '[VERSION_NUMBER]' in '" + tagless + "'\n");
}

}  // namespace
}  // namespace quorvex
