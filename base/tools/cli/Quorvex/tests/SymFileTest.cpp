/*
 * Checks the .sym reader in three forms: ParseSymText on a text in memory, ReadSymFile on a whole
 * file, and ReadSymFileFor, which reads a file in pieces and keeps only wanted names. A line is a
 * hexadecimal address, one byte that is passed over, a hexadecimal size and a name. Symbols are
 * added to what the table already holds, and a line that does not parse empties the table. The
 * whole-text forms cut names out inside the TextFile, so it must live as long as the table is
 * read. The piecewise tests use the whole-text parse as their reference.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/SymbolExpectations.h"
#include "fixtures/TestText.h"
#include "fixtures/ToolRunner.h"
#include "readers/SymFile.h"

namespace quorvex {
namespace {

using testing::SucceedsOrPrints;

using testing::ExpectSymbols;
using testing::MakeText;
using testing::Symbol;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Carries the name game.sym because the in-memory tests pass that name to ParseSymText, which uses
// it for the message and opens no such file.
const char* const parseFailure =
    "Failed to parse symbol file 'game.sym' - is it a valid PS3 .sym file?\n";

struct SymCase {
    const char* what;
    // A std::string, so that control and high bytes can stand in the text.
    std::string text;
    bool ok;
    std::vector<Symbol> symbols;  // when ok
};

// Parses each text into a fresh table and checks the outcome, the output and the state left
// behind. Both results are covered: the symbols after success, and the emptied table and unloaded
// text after failure.
void RunCases(const std::vector<SymCase>& cases) {
    for (const SymCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Not const, since the parser writes terminators into the text. It has to stay alive
        // through the checks because the symbols' names point into it.
        TextFile text = MakeText(c.text);
        SymbolTable table;
        CaptureStdout();
        bool ok = SucceedsOrPrints(ParseSymText("game.sym", text, table));
        std::string out = GetCapturedStdout();
        // A wrong outcome returns from RunCases, so the remaining cases of that call are not run.
        ASSERT_EQ(ok, c.ok);
        if (ok) {
            EXPECT_EQ(out, "");
            ExpectSymbols(table, c.symbols, &text);
        } else {
            EXPECT_EQ(out, parseFailure);
            // Failure must leave neither symbols nor text: names kept from the lines before the
            // bad one would point into a text that is gone.
            EXPECT_EQ(table.Count(), 0u);
            EXPECT_FALSE(text.IsLoaded());
        }
    }
}

// The byte after the address is dropped whatever it is. In "10200 24 foo bar" that byte is the 2,
// which leaves size 4. In "0x10200 0x54 .init" it is the 0, and the remaining "x54" is no
// hexadecimal field, so the line fails.
TEST(SymFile, FormatExamples) {
    RunCases({
        {"type letter column", "00010200 T 00000054 .init\r\n", true, {{".init", 0x10200, 0x54}}},
        {"no type column: the size loses its first digit",
         "00010200 00000054 .init\r\n",
         true,
         {{".init", 0x10200, 0x54}}},
        {"short size loses its first digit",
         "10200 24 foo bar\r\n",
         true,
         {{"foo bar", 0x10200, 4}}},
        {"colon column", "10200 : 24 main\r\n", true, {{"main", 0x10200, 0x24}}},
        {"0x before the size", "0x10200 0x54 .init\r\n", false, {}},
    });
}

// Spaces separate the fields and tabs do not. A line break straight after the size is an error,
// yet the text may end there or even after the address, which gives an empty name and, in the
// latter case, size 0.
TEST(SymFile, FieldsAndNames) {
    // Some literals are split after an escape because a hexadecimal escape takes in all the
    // hexadecimal digits that follow it: "\x80" joined to "2000" would be one escape.
    RunCases({
        {"empty text", "", true, {}},
        {"tab before the passed-over byte", "1000\tT 10 main\n", false, {}},
        {"tab before the size", "1000 T\t10 main\n", false, {}},
        {"tab after the size", "1000 T 10\tmain\n", false, {}},
        {"address of 17 digits", "00000000000001000 T 10 main\n", false, {}},
        {"size of 16 digits and prefix",
         "1000 T 0xffffffffffffffff main\n",
         true,
         {{"main", 0x1000, 0xffffffffffffffffu}}},
        {"trailing spaces stay in the name",
         "1000 T 0010 main  \r\n",
         true,
         {{"main  ", 0x1000, 0x10}}},
        {"spaces between the fields", "1000   T   10   main\n", true, {{"main", 0x1000, 0x10}}},
        {"size followed by CR LF", "1000 T 10\r\n", false, {}},
        {"size followed by LF", "1000 T 10\n", false, {}},
        {"size, space, line end: empty name", "1000 T 10 \r\n", true, {{"", 0x1000, 0x10}}},
        {"last line ends after the size", "1000 T 10", true, {{"", 0x1000, 0x10}}},
        {"last line ends after the address", "1000", true, {{"", 0x1000, 0}}},
        {"DEL is part of a name",
         "1 T 2 a\x7f"
         "b\n",
         true,
         {{"a\x7f"
           "b",
           1, 2}}},
        // The high byte ends the name and what follows it is read as the next line.
        {"high byte ends the name",
         "1000 T 10 ma\x80"
         "2000 T 20 next\n",
         true,
         {{"ma", 0x1000, 0x10}, {"next", 0x2000, 0x20}}},
        {"high byte, then a name fragment", "1000 T 10 ma\xffin\n", false, {}},
        {"control byte ends the name",
         "1000 T 10 ma\x01"
         "2000 T 20 next",
         true,
         {{"ma", 0x1000, 0x10}, {"next", 0x2000, 0x20}}},
        {"later duplicate wins",
         "1 T 2 dup\n3 T 4 other\n5 T 6 dup\n",
         true,
         {{"dup", 5, 6}, {"other", 3, 4}}},
    });
}

// CR, LF and runs of them are skipped after a name, but not at the start of the text. There the
// line break meets an empty address field with no space behind it, and parsing fails.
TEST(SymFile, LineEnds) {
    // Shared by the cases in which the style of line end must make no difference.
    std::vector<Symbol> both = {{"a", 1, 2}, {"b", 3, 4}};
    RunCases({
        {"LF", "1 T 2 a\n3 T 4 b\n", true, both},
        {"CR LF", "1 T 2 a\r\n3 T 4 b\r\n", true, both},
        {"CR alone", "1 T 2 a\r3 T 4 b\r", true, both},
        {"no final line end", "1 T 2 a\n3 T 4 b", true, both},
        {"empty lines between symbols", "1 T 2 a\r\n\r\n\n\r3 T 4 b\r\n\r\n", true, both},
        {"empty line before the first symbol", "\n1 T 2 a\n3 T 4 b\n", false, {}},
        // A line of one space reads as an empty address whose passed-over byte is the LF.
        {"line of one space", "1 T 2 a\n \n3 T 4 b\n", true, {{"a", 1, 2}, {"T 4 b", 0, 3}}},
    });
}

// The offsets below count bytes of this text: "1 T 2 " takes 0 to 5, the name "first" 6 to 10, CR
// is at 11 and LF at 12.
TEST(SymFile, NamesAreCutOutInPlace) {
    TextFile text = MakeText("1 T 2 first\r\n3 T 4 dup\n5 T 6 dup\n");
    SymbolTable table;
    ASSERT_TRUE(SucceedsOrPrints(ParseSymText("game.sym", text, table)));
    const SymbolInfo* first = table.Find("first");
    ASSERT_NE(first, nullptr);
    // EXPECT_EQ on two pointers compares addresses, so this proves that the name lies in the text
    // and is no copy with equal characters.
    EXPECT_EQ(first->name, text.Text() + 6);
    EXPECT_EQ(text.Text()[11], '\0');  // the CR that ended the name
    // Only the byte that ended the name is overwritten; the LF behind it stays and is skipped
    // before the next line.
    EXPECT_EQ(text.Text()[12], '\n');
    // The later of two equal names is the one the entry names.
    ASSERT_NE(table.Find("dup"), nullptr);
    // The third line starts at offset 23 and its name six bytes later, at 29. The earlier "dup" is
    // at 19.
    EXPECT_EQ(table.Find("dup")->name, text.Text() + 29);
}

// Two good lines come before the bad one, and the table holds an entry from before the call. All
// of them are gone afterwards, so a caller cannot rely on earlier contents once a parse has
// failed.
TEST(SymFile, FailureDropsEverySymbolIncludingEarlierOnes) {
    char earlier[] = "earlier";
    SymbolTable table;
    table.FindOrAdd(earlier) = SymbolInfo{9, 9, earlier};
    TextFile text = MakeText("1 T 2 a\n3 T 4 b\nnot a symbol\n");
    CaptureStdout();
    EXPECT_FALSE(SucceedsOrPrints(ParseSymText("game.sym", text, table)));
    EXPECT_EQ(GetCapturedStdout(), parseFailure);
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.Find("earlier"), nullptr);
    EXPECT_EQ(table.Find("a"), nullptr);
    EXPECT_FALSE(text.IsLoaded());
}

// The counterpart of the failure above: a successful parse merges its symbols into the table and
// does not clear it first.
TEST(SymFile, AddsToWhatTheTableHeld) {
    char earlier[] = "earlier";
    SymbolTable table;
    table.FindOrAdd(earlier) = SymbolInfo{9, 8, earlier};
    TextFile text = MakeText("1 T 2 a\n");
    ASSERT_TRUE(SucceedsOrPrints(ParseSymText("game.sym", text, table)));
    EXPECT_EQ(table.Count(), 2u);
    ASSERT_NE(table.Find("earlier"), nullptr);
    EXPECT_EQ(table.Find("earlier")->size, 8u);
}

TEST(SymFile, ReadsFiles) {
    testing::ScratchDir dir;
    std::string good = dir.File("good.sym");
    std::string bad = dir.File("bad.sym");
    std::string empty = dir.File("empty.sym");
    testing::WriteFile(good, "00010200 T 00000054 .init\r\n00010300 T 00000010 main\r\n");
    // The tab after the address makes this file unparsable, since only a space may end that field.
    testing::WriteFile(bad, "00010200\t00000054 .init\n");
    testing::WriteFile(empty, "");

    TextFile text;
    SymbolTable table;
    CaptureStdout();
    EXPECT_TRUE(SucceedsOrPrints(ReadSymFile(good.c_str(), text, table)));
    EXPECT_EQ(GetCapturedStdout(), "");
    ASSERT_TRUE(text.IsLoaded());
    ExpectSymbols(table, {{".init", 0x10200, 0x54}, {"main", 0x10300, 0x10}}, &text);

    // A file that cannot be opened changes nothing.
    std::string missing = dir.File("missing.sym");
    // Remembers the buffer's address so that the check after the failed open can tell the same
    // buffer from a reloaded one.
    const char* held = text.Text();
    CaptureStdout();
    EXPECT_FALSE(SucceedsOrPrints(ReadSymFile(missing.c_str(), text, table)));
    EXPECT_EQ(GetCapturedStdout(), "Failed to open file '" + missing + "'\n");
    EXPECT_EQ(text.Text(), held);
    EXPECT_EQ(table.Count(), 2u);

    TextFile emptyText;
    SymbolTable emptyTable;
    // An empty file is a success with no symbols, and its text still counts as loaded.
    EXPECT_TRUE(SucceedsOrPrints(ReadSymFile(empty.c_str(), emptyText, emptyTable)));
    EXPECT_TRUE(emptyText.IsLoaded());
    EXPECT_EQ(emptyTable.Count(), 0u);

    TextFile badText;
    CaptureStdout();
    // Uses the table that still holds the two symbols of the good file, to show that a parse
    // failure, unlike a failed open, empties it.
    EXPECT_FALSE(SucceedsOrPrints(ReadSymFile(bad.c_str(), badText, table)));
    EXPECT_EQ(GetCapturedStdout(),
              "Failed to parse symbol file '" + bad + "' - is it a valid PS3 .sym file?\n");
    EXPECT_FALSE(badText.IsLoaded());
    EXPECT_EQ(table.Count(), 0u);
}

// A text read in pieces, keeping the symbols of some names only.
struct PieceCase {
    const char* what;
    std::string text;
    // May list names that the text lacks; they must simply not turn up in the table.
    std::vector<std::string> wanted;
    bool ok;
    std::vector<Symbol> symbols;  // of every name in the text, when ok
};

// Lines "address T size name" of one name each, to push what follows past the first pieces.
std::string Filler(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += "00020000 T 00000004 filler" + std::to_string(i) + "\r\n";
    }
    return text;
}

// Each text is parsed whole first and then read from a file at several piece sizes. Both ways must
// agree on success, message and the symbols of the wanted names, wherever a piece happens to end.
TEST(SymFileInPieces, GivesWhatTheWholeTextGivesForTheWantedNames) {
    // Long enough that a small piece cannot hold the name, so it has to be put together from
    // several reads.
    const std::string longName(150, 'n');
    // The text with a NUL byte is built with an explicit length of 30: 8 bytes for each of the two
    // lines, 1 for the NUL and 13 for the rest. Without the length the string would stop at the
    // NUL, and the bad line behind it would never reach the file.
    const std::vector<PieceCase> cases = {
        {"names across pieces, one longer than the window",
         "1 T 2 alpha\n3 T 4 " + longName + "\n5 T 6 gamma\n",
         {"alpha", longName, "gamma", "missing"},
         true,
         {{"alpha", 1, 2}, {longName, 3, 4}, {"gamma", 5, 6}}},
        {"CR LF line ends and an empty line, one name not wanted",
         "00010200 T 00000054 .init\r\n00010300 T 00000010 main\r\n\r\n"
         "00010400 T 00000020 last\r\n",
         {".init", "last"},
         true,
         {{".init", 0x10200, 0x54}, {"main", 0x10300, 0x10}, {"last", 0x10400, 0x20}}},
        {"CR alone and no final line end",
         "1 T 2 a\r3 T 4 b\r5 T 6 c",
         {"a", "c"},
         true,
         {{"a", 1, 2}, {"b", 3, 4}, {"c", 5, 6}}},
        {"fields of every width and prefix",
         "0x10200 T 0x0054 x\n0000000000010300 : 10 y\n1 T 0xffffffffffffffff z\n",
         {"x", "y", "z"},
         true,
         {{"x", 0x10200, 0x54}, {"y", 0x10300, 0x10}, {"z", 1, 0xffffffffffffffffu}}},
        {"a later line of a name wins across pieces",
         "1 T 2 dup\n" + Filler(6) + "5 T 6 dup\n",
         {"dup"},
         true,
         testing::FillerSymbols("filler", 6, {{"dup", 5, 6}})},
        {"a high byte ends the name and the next line follows it",
         "1000 T 10 ma\x80"
         "2000 T 20 next\n",
         {"ma", "next"},
         true,
         {{"ma", 0x1000, 0x10}, {"next", 0x2000, 0x20}}},
        {"a line of one space",
         "1 T 2 a\n \n3 T 4 b\n",
         {"a", "T 4 b"},
         true,
         {{"a", 1, 2}, {"T 4 b", 0, 3}}},
        {"the text ends at a NUL byte",
         std::string("1 T 2 a\n3 T 4 b\n\0not a symbol\n", 30),
         {"b"},
         true,
         {{"a", 1, 2}, {"b", 3, 4}}},
        {"no wanted name in the file", "1 T 2 other\n", {"a"}, true, {{"other", 1, 2}}},
        {"empty text", "", {"a"}, true, {}},
        {"a line that is no symbol past the first pieces",
         Filler(6) + "not a symbol\n",
         {"filler0"},
         false,
         {}},
        {"an address of 17 digits past the first pieces",
         Filler(6) + "00000000000001000 T 10 main\n",
         {"main"},
         false,
         {}},
        {"a tab after the size at the end", Filler(3) + "1000 T 10\tmain", {"main"}, false, {}},
    };
    testing::ScratchDir dir;
    const std::string path = dir.File("game.sym");
    for (const PieceCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing::WriteFile(path, c.text);
        WantedNames wanted;
        testing::AddWantedNames(wanted, c.wanted);
        // The expected result of the piecewise read: the symbols of the whole text, narrowed to
        // the wanted names.
        const std::vector<Symbol> kept = testing::KeptSymbols(c.symbols, c.wanted);
        const std::string message =
            "Failed to parse symbol file '" + path + "' - is it a valid PS3 .sym file?\n";

        // The whole text read at once, as the readers' other tests read it.
        TextFile whole = MakeText(c.text);
        SymbolTable all;
        CaptureStdout();
        // Checks the case itself against the whole-text parser, so that a difference further down
        // points at the piecewise reader.
        ASSERT_EQ(SucceedsOrPrints(ParseSymText(path.c_str(), whole, all)), c.ok);
        EXPECT_EQ(GetCapturedStdout(), c.ok ? "" : message);
        if (c.ok) {
            ExpectSymbols(all, c.symbols);
        }

        for (std::size_t piece : testing::testPieceSizes) {
            SCOPED_TRACE("pieces of " + std::to_string(piece));
            char earlier[] = "earlier";
            // A fresh table for each piece size, while the set of wanted names is shared by all of
            // them.
            SymbolTable table;
            table.FindOrAdd(earlier) = SymbolInfo{9, 8, earlier};
            bool held = false;
            CaptureStdout();
            // Takes no TextFile, unlike ReadSymFile, so the caller gets no text buffer that it
            // would have to keep alive.
            bool ok = SucceedsOrPrints(ReadSymFileFor(path.c_str(), wanted, table, held, piece));
            EXPECT_EQ(GetCapturedStdout(), c.ok ? "" : message);
            ASSERT_EQ(ok, c.ok);
            if (ok) {
                // Added to what the table held, like the whole text's symbols.
                std::vector<Symbol> expected = kept;
                expected.push_back({"earlier", 9, 8});
                ExpectSymbols(table, expected);
                testing::ExpectWantedPointers(table, c.wanted, kept);
                // Tells whether the file held symbols at all, wanted or not. With "1 T 2 other"
                // and only "a" wanted, nothing is added and held is still true; for an empty text
                // it stays false.
                EXPECT_EQ(held, !c.symbols.empty());
            } else {
                // The entry added before the call is dropped as well, just as when the whole text
                // fails to parse.
                EXPECT_EQ(table.Count(), 0u);
            }
        }
    }
}

// A set of 5,000 wanted names, too many to stay in a core's cache, is looked up some lines
// behind the scan, which must not lose a line at a piece's end: every symbol as the whole
// text gives it, the later line of a repeated name winning.
TEST(SymFileInPieces, ManyWantedNames) {
    std::string text;
    std::vector<std::string> names;
    for (int i = 0; i < 10000; ++i) {
        names.push_back("Game::Function" + std::to_string(i) + "(int)");
        // The longest line takes 45 bytes: 20 for the fields and their spaces, 23 for a name with
        // a four-digit number and 2 for CR LF.
        char line[96];
        std::snprintf(line, sizeof line, "%08x T %08x %s\r\n", 0x10000 + i * 16, i % 256 + 1,
                      names.back().c_str());
        text += line;
    }
    // Repeats name 17 with an address outside the generated range, so the value found shows which
    // of its two lines won.
    text += "00099990 T 00000004 Game::Function17(int)\n";
    testing::ScratchDir dir;
    const std::string path = dir.File("game.sym");
    testing::WriteFile(path, text);
    WantedNames wanted;
    for (std::size_t i = 0; i < names.size(); i += 2) {
        // The vector is complete by now. Adding to it after this point could move the strings and
        // leave earlier pointers dangling.
        wanted.Add(names[i].c_str());
    }
    // 17 is odd, so the loop over even indexes did not add it, and the repeated name has to be
    // wanted separately.
    wanted.Add(names[17].c_str());
    TextFile whole = MakeText(text);
    SymbolTable all;
    ASSERT_TRUE(SucceedsOrPrints(ParseSymText(path.c_str(), whole, all)));
    // Makes sure that the reference itself took the last line before the piecewise results are
    // measured against it.
    ASSERT_EQ(all.Find(names[17].c_str())->address, 0x99990u);
    // The shortest line has 42 bytes, so pieces of 13 split every line, pieces of 64 end at
    // shifting places within lines, and pieces of 4096 hold many lines at once.
    for (std::size_t piece : {std::size_t{13}, std::size_t{64}, std::size_t{4096}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        SymbolTable table;
        bool held = false;
        ASSERT_TRUE(SucceedsOrPrints(ReadSymFileFor(path.c_str(), wanted, table, held, piece)));
        EXPECT_TRUE(held);
        std::vector<Symbol> expected;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Must select the same names as were added to wanted above: the even indexes and 17.
            if (i % 2 == 0 || i == 17) {
                const SymbolInfo* info = all.Find(names[i].c_str());
                expected.push_back({names[i], info->address, info->size});
            }
        }
        ExpectSymbols(table, expected);
    }
}

TEST(SymFileInPieces, FileThatCannotBeOpenedChangesNothing) {
    testing::ScratchDir dir;
    std::string missing = dir.File("missing.sym");
    char earlier[] = "earlier";
    SymbolTable table;
    table.FindOrAdd(earlier) = SymbolInfo{9, 8, earlier};
    WantedNames wanted;
    wanted.Add(earlier);
    // A directory stands beside the missing file because it is there but cannot be read as a file;
    // both must give the same message.
    for (const std::string& path : {missing, dir.Path()}) {
        SCOPED_TRACE(path);
        bool held = true;
        CaptureStdout();
        // Leaves out the piece size, so the default one is used here.
        EXPECT_FALSE(SucceedsOrPrints(ReadSymFileFor(path.c_str(), wanted, table, held)));
        EXPECT_EQ(GetCapturedStdout(), "Failed to open file '" + path + "'\n");
        // The earlier entry survives, in contrast to a parse failure, which empties the table.
        ExpectSymbols(table, {{"earlier", 9, 8}});
    }
}

}  // namespace
}  // namespace quorvex
