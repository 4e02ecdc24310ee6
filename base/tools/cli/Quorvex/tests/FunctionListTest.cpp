/*
 * Feeds function list text to the parser and compares the text and flags of the resulting entries
 * with literal expectations. The table tests go through Parse, which fills a new list and lets
 * Summarise reduce it to pairs, so no case sees entries of another. The file tests call
 * ReadFunctionList in a scratch folder and capture standard output, where a failed read is
 * reported. Two tests start from a list that already holds an entry, because both calls work on
 * the caller's list and must keep what is in it.
 */
#include "readers/FunctionList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/TestText.h"
#include "fixtures/ToolRunner.h"

namespace quorvex {
namespace {

using testing::SucceedsOrPrints;

using Entries = std::vector<std::pair<std::string, std::int32_t>>;

// The text and flags of every entry; the other fields must still be 0.
Entries Summarise(const FunctionList& list) {
    Entries entries;
    for (const FunctionEntry& entry : list) {
        // An address and length pair such as "0x10 20" stays in the text unparsed, so numbers in
        // these fields would mean that the parser had begun to interpret it.
        EXPECT_EQ(entry.address, 0u);
        EXPECT_EQ(entry.length, 0u);
        EXPECT_EQ(entry.hash, 0u);
        entries.emplace_back(entry.text, entry.flags);
    }
    return entries;
}

Entries Parse(const std::string& text) {
    FunctionList list;
    // The parser gets a pointer without a length, so the text ends at its first NUL even when the
    // string holds more bytes.
    ParseFunctionListText(text.c_str(), list);
    return Summarise(list);
}

struct ListCase {
    const char* name;
    // A std::string rather than a char pointer, so that a case can carry bytes after an embedded
    // NUL.
    std::string text;
    Entries entries;
};

TEST(FunctionList, SplitsEachLineIntoTextAndFlags) {
    // The separator is the last blank or tab left once the comment is cut and trailing white space
    // trimmed. In "12345678 20 3" it is the blank before the 3, so address and length stay
    // together as text. The flags are the leading decimal number of the rest: "1a0" gives 1 and
    // "0x10" gives 0.
    const ListCase cases[] = {
        {"name alone", "Foo\n", {{"Foo", 0}}},
        {"name, blanks, flags", "Foo   \t 12\n", {{"Foo", 12}}},
        {"tab separates", "Foo\t5", {{"Foo", 5}}},
        {"comment after flags", "Foo 12 # note\n", {{"Foo", 12}}},
        {"comment right after flags", "Foo 12# note", {{"Foo", 12}}},
        {"address, length, flags", "12345678  \t 20 3\n", {{"12345678  \t 20", 3}}},
        {"tab inside the pair stays", "1000\t20 0\n", {{"1000\t20", 0}}},
        {"length read as flags", "12345678 20\n", {{"12345678", 20}}},
        {"hex length stops at a letter", "12345678 1a0\n", {{"12345678", 1}}},
        {"hex length without digits", "12345678 ff\n", {{"12345678", 0}}},
        {"name loses its last word", "my func\n", {{"my", 0}}},
        {"hex flags read as decimal", "Foo 0x10\n", {{"Foo", 0}}},
        {"negative flags", "Foo -1\n", {{"Foo", -1}}},
        {"plus sign", "Foo +5\n", {{"Foo", 5}}},
        {"flags saturate", "Foo 99999999999\n", {{"Foo", 2147483647}}},
        {"hash cuts the name", "Fo#o 3\n", {{"Fo", 0}}},
        {"leading blank kept", " Foo 3\n", {{" Foo", 3}}},
        {"first byte never separates", " Foo\n", {{" Foo", 0}}},
        {"empty text with flags", "  7\n", {{"", 7}}},
        {"CR trimmed before the separator", "Foo\r 5\n", {{"Foo", 5}}},
        {"CR inside the flags field", "Foo 1\r2\n", {{"Foo", 1}}},
        {"flags field led by a CR", "Foo \r5\n", {{"Foo", 5}}},
        // A field of white space alone reads 0 and never reaches into the next line.
        {"white-space flags field", "Foo \v\n7\n", {{"Foo", 0}, {"7", 0}}},
        {"white-space field before blanks", "Foo \f  \t\n9\n", {{"Foo", 0}, {"9", 0}}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parse(c.text), c.entries);
    }
}

TEST(FunctionList, KeepsContentLinesInFileOrder) {
    // Only LF ends a line: "A 1\rB 2\r" is one line, split at the blank before the 2. The NUL
    // cases pass an explicit length, without which the string would stop at the NUL.
    const ListCase cases[] = {
        {"empty text", "", {}},
        {"no content lines", "\n\n   \n\t\r\n# note\n  # note\n\r\r\n", {}},
        {"lines and gaps", "A 1\n\n# x\nB\n   \nC 3", {{"A", 1}, {"B", 0}, {"C", 3}}},
        {"CR LF line ends", "A 1\r\n\r\nB 2\r\n", {{"A", 1}, {"B", 2}}},
        {"lone CRs make one line", "A 1\rB 2\r", {{"A 1\rB", 2}}},
        {"NUL ends the list", std::string("A\nB\n\0C\n", 7), {{"A", 0}, {"B", 0}}},
        {"NUL inside a line", std::string("A 4\0 5\nB\n", 9), {{"A", 4}}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parse(c.text), c.entries);
    }
}

TEST(FunctionList, LongLinesSplitAtEveryPlace) {
    // Lines long enough to be scanned a word at a time: the last blank, the comment and
    // the line end at every distance from the line's start and end.
    for (std::size_t length = 3; length <= 40; ++length) {
        // The blank stays off both ends of the name, since a first byte never separates and a last
        // one would be trimmed. The odd step makes the parity alternate, so both blanks and tabs
        // are tried.
        for (std::size_t blank = 1; blank + 1 < length; blank += 3) {
            std::string name(length, 'n');
            name[blank] = blank % 2 == 0 ? ' ' : '\t';
            SCOPED_TRACE("length " + std::to_string(length) + ", blank at " +
                         std::to_string(blank));
            std::string before = name.substr(0, blank);
            // The bytes after the last blank are the flags field (atoi of letters is 0).
            Entries split = {{before, 0}};
            EXPECT_EQ(Parse(name + "\r\n"), split);
            EXPECT_EQ(Parse(name + " 17#" + name + "\nX\n"), (Entries{{name, 17}, {"X", 0}}));
            // Trailing blanks and the CR must go before the separator is sought, or the flags
            // would be empty. The second line has no line end and must still be read.
            EXPECT_EQ(Parse(name + "\t-3  \r\n" + name), (Entries{{name, -3}, split[0]}));
            std::string cut = name.substr(0, blank) + "#" + name.substr(blank);
            EXPECT_EQ(Parse(cut + "\n"), Parse(before + "\n"));
        }
    }
}

TEST(FunctionList, AppendsToWhatTheListHolds) {
    FunctionList list(1);
    // Marks the existing entry, so that clearing or overwriting it would show.
    list[0].text = "earlier";
    list[0].address = 0x1000;
    ParseFunctionListText("later 2\n", list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].text, "earlier");
    EXPECT_EQ(list[0].address, 0x1000u);
    EXPECT_EQ(list[1].text, "later");
    EXPECT_EQ(list[1].flags, 2);
}

TEST(FunctionList, ReadsAFileWithCrLfLikeLf) {
    testing::ScratchDir dir;
    testing::WriteFile(dir.File("list.txt"), "# functions\r\nFoo 1\r\n\r\n0x10 20 2 # pair\r\nBar");
    FunctionList list;
    ::testing::internal::CaptureStdout();
    bool loaded = SucceedsOrPrints(ReadFunctionList(dir.File("list.txt").c_str(), list));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(loaded);
    EXPECT_EQ(Summarise(list), (Entries{{"Foo", 1}, {"0x10 20", 2}, {"Bar", 0}}));
}

TEST(FunctionList, MissingFileLeavesTheListAlone) {
    testing::ScratchDir dir;
    std::string missing = dir.File("none.txt");
    FunctionList list(1);
    list[0].text = "kept";
    ::testing::internal::CaptureStdout();
    // The list goes in with one entry to show that a failed open neither clears it nor adds to it.
    bool loaded = SucceedsOrPrints(ReadFunctionList(missing.c_str(), list));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Failed to open file '" + missing + "'\n");
    EXPECT_FALSE(loaded);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].text, "kept");
}

}  // namespace
}  // namespace quorvex
