/*
 * Checks the linker-map reader by feeding it small maps built from fixed-column text and comparing
 * the symbols, the printed message and the state left behind. ParseMapText works on a text already
 * in memory, ReadMapFile loads a file first, and ReadMapFileFor reads a file in pieces and keeps
 * wanted names only. Maps for the first are tables of cases run by RunCases; the piece tests also
 * parse the same text whole, so both ways of reading answer to one list of symbols. A successful
 * read replaces what the table held, and a failed one leaves it empty.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/SymbolExpectations.h"
#include "fixtures/TestText.h"
#include "fixtures/ToolRunner.h"
#include "readers/MapFile.h"

namespace quorvex {
namespace {

using testing::SucceedsOrPrints;

using testing::ExpectSymbols;
using testing::MakeText;
using testing::Symbol;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Held as a std::string so that the tests can append to it, cut it and change single bytes of it.
const std::string header = MapHeader;
// Expected when a line after the header is malformed; a wrong first line gives the longer message
// below, which adds the reason.
const char* const parseFailure = "Failed to parse map file 'game.map'\n";
const char* const headerFailure =
    "Failed to parse map file 'game.map' - First line was not what was expected.\n";

// The lines of a small map: a section line, an input-file line and a symbol line.
const std::string sectionLine = "00010000 00000200     16 .text";
// The first three fields take 23 characters, so 17 blanks put the file name at column 40. The line
// ends at column 46, short of the symbol column 48, and therefore gives no symbol.
const std::string fileLine = "00010040 0000001c     4" + std::string(17, ' ') + "main.o";
// 23 characters of fields, one blank and 24 more put the name at column 48.
const std::string symbolLine = "00010040 0000001c     4 " + std::string(24, ' ') + "AddValues";

// A data line with name at column 48 (when name is not empty).
std::string SymbolLine(const std::string& address, const std::string& size,
                       const std::string& name) {
    std::string line = address + " " + size;
    // Pads up to the symbol column whatever the widths of address and size. Together with their
    // separator they must not exceed 48 characters, since resize would then cut them off.
    line.resize(48, ' ');
    return line + name;
}

// The line end follows the last line too. A test that needs an unfinished last line has to cut it
// off or append that line itself.
std::string Join(const std::vector<std::string>& lines, const std::string& lineEnd) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + lineEnd;
    }
    return text;
}

// One text and its expected result. The message decides which checks apply: with nullptr the
// symbols are compared, otherwise they are ignored and left empty in the tables.
struct MapCase {
    const char* what;
    std::string text;
    const char* message;          // nullptr when the parse succeeds
    std::vector<Symbol> symbols;  // when it succeeds
};

// Runs each case on a fresh text and table. A failed ASSERT leaves this function at once, so the
// cases after it are not run; the trace names the one that failed.
void RunCases(const std::vector<MapCase>& cases) {
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the table so that it is destroyed after it: the names in the table point
        // into this text.
        TextFile text = MakeText(c.text);
        SymbolTable table;
        // Only the parse runs between the two capture calls, so out holds just what that parse
        // printed.
        CaptureStdout();
        bool ok = SucceedsOrPrints(ParseMapText("game.map", text, table));
        std::string out = GetCapturedStdout();
        if (c.message == nullptr) {
            ASSERT_TRUE(ok);
            EXPECT_EQ(out, "");
            EXPECT_TRUE(text.IsLoaded());
            ExpectSymbols(table, c.symbols);
        } else {
            ASSERT_FALSE(ok);
            EXPECT_EQ(out, c.message);
            // A parse can fail after it has passed good symbol lines. Neither those symbols nor
            // the text may remain, or a caller could go on with half a map.
            EXPECT_EQ(table.Count(), 0u);
            EXPECT_FALSE(text.IsLoaded());
        }
    }
}

TEST(MapFile, ExampleGivesOneSymbolWhateverTheLineEnds) {
    // Guards the hand-counted blanks in the sample lines. A shifted name would turn the cases
    // below into tests of something else.
    ASSERT_EQ(symbolLine.find("AddValues"), 48u);
    ASSERT_EQ(fileLine.find("main.o"), 40u);
    std::vector<std::string> lines = {header, sectionLine, symbolLine};
    std::vector<Symbol> expected = {{"AddValues", 0x10040, 0x1c}};
    RunCases({
        {"CR LF", Join(lines, "\r\n"), nullptr, expected},
        {"LF", Join(lines, "\n"), nullptr, expected},
        {"CR", Join(lines, "\r"), nullptr, expected},
        {"no final line end", Join(lines, "\r\n").substr(0, Join(lines, "\r\n").size() - 2),
         nullptr, expected},
        {"with input-file line", Join({header, sectionLine, fileLine, symbolLine}, "\r\n"), nullptr,
         expected},
    });
}

TEST(MapFile, Header) {
    // Starts with the line end so that each altered header can be put directly before it. The
    // symbol line makes a wrongly accepted header show up as a symbol.
    std::string rest = "\r\n" + sectionLine + "\r\n" + symbolLine + "\r\n";
    std::string tabbed = header;
    // Index 7 is the blank right after "Address". The length stays the same, so only a comparison
    // of the bytes themselves can notice the change.
    tabbed[7] = '\t';
    // The first line must begin with the exact header, but more text may follow it on that line. A
    // header with nothing after it is a valid map without symbols, while an empty text is a
    // failure.
    RunCases({
        {"byte-order mark", "\xEF\xBB\xBF" + header + rest, headerFailure, {}},
        {"tab in the header", tabbed + rest, headerFailure, {}},
        {"one space more",
         "Address   Size     Align Out     In      File    Symbol" + rest,
         headerFailure,
         {}},
        {"one space less",
         "Address Size     Align Out     In      File    Symbol" + rest,
         headerFailure,
         {}},
        {"lower case",
         "address  Size     Align Out     In      File    Symbol" + rest,
         headerFailure,
         {}},
        {"header cut short", header.substr(0, 53), headerFailure, {}},
        {"empty text", "", headerFailure, {}},
        {"header only", header, nullptr, {}},
        {"header and line end", header + "\r\n", nullptr, {}},
        {"text after the header on its line",
         header + " (extra)\n" + symbolLine + "\n",
         nullptr,
         {{"AddValues", 0x10040, 0x1c}}},
    });
}

TEST(MapFile, LinesBeforeTheFirstDataLine) {
    // None of these counts as a data line, which starts in its first column with at most 16
    // hexadecimal digits and then a space. Before the first data line such lines are passed over;
    // after it they make the parse fail, as the DataLines test shows.
    std::vector<std::string> before = {
        std::string(60, '='),
        "",
        " 00010000 00000200 begins with a space",
        "Section Table",
        "00010000\tfollowed by a tab",
        "0X10000 upper-case prefix",
        "12345678901234567 seventeen digits",
        "\t.text",
    };
    // Ends with a line end, so the symbol line appended to it starts in column 0.
    std::string preamble = Join({header}, "\n") + Join(before, "\n");
    RunCases({
        {"all passed over", preamble + symbolLine + "\n", nullptr, {{"AddValues", 0x10040, 0x1c}}},
        {"nothing but them", preamble, nullptr, {}},
        {"with CR LF",
         Join({header}, "\r\n") + Join(before, "\r\n") + symbolLine,
         nullptr,
         {{"AddValues", 0x10040, 0x1c}}},
    });
}

TEST(MapFile, DataLines) {
    // The section line is already a data line, so everything put after start falls under the
    // strict rule: each further line must have a well-formed address and size.
    std::string start = header + "\n" + sectionLine + "\n";
    std::string spacedName = SymbolLine("00010100", "00000040", "Game::Update(float, int) const");
    // A line names a symbol only if column 47 is blank and column 48 is not. In
    // "main_long_object.o", which starts at column 40, the "n" of "long" falls on column 47, so
    // that line is valid but gives no symbol; the same holds for " Spaced", whose blank is on
    // column 48. The first separator must be a space, though a tab may follow it: 8 + 1 + 1 + 8
    // characters and 30 blanks again reach column 48.
    RunCases({
        {"name with spaces",
         start + spacedName + "\n",
         nullptr,
         {{"Game::Update(float, int) const", 0x10100, 0x40}}},
        {"tab among the separators",
         start + "00010040 \t0000001c" + std::string(30, ' ') + "AddValues\n",
         nullptr,
         {{"AddValues", 0x10040, 0x1c}}},
        {"tab right after the address",
         start + "00010040\t0000001c" + std::string(31, ' ') + "AddValues\n",
         parseFailure,
         {}},
        {"text line after the first data line",
         start + "Linker script\n" + symbolLine + "\n",
         parseFailure,
         {}},
        {"blanks and a section name",
         start + "        .data\n" + symbolLine + "\n",
         parseFailure,
         {}},
        {"size followed by the line end",
         start + "00010040 0000001c\r\n" + symbolLine,
         parseFailure,
         {}},
        {"address of 17 digits",
         start + SymbolLine("00000000000010040", "1c", "AddValues"),
         parseFailure,
         {}},
        {"input-file name across columns 47 and 48",
         start + "00010040 0000001c     4" + std::string(17, ' ') + "main_long_object.o\n" +
             symbolLine,
         nullptr,
         {{"AddValues", 0x10040, 0x1c}}},
        {"space at column 48",
         start + SymbolLine("1", "2", " Spaced") + "\n" + symbolLine,
         nullptr,
         {{"AddValues", 0x10040, 0x1c}}},
        {"later duplicate wins",
         start + SymbolLine("100", "10", "Dup") + "\r\n" + symbolLine + "\r\n" +
             SymbolLine("200", "20", "Dup") + "\r\n",
         nullptr,
         {{"Dup", 0x200, 0x20}, {"AddValues", 0x10040, 0x1c}}},
        // The rest of a line after a byte that ends a name is not read as a line of its own.
        {"high byte ends the name",
         start + SymbolLine("100", "10", "Add\x80Values more") + "\n" +
             SymbolLine("200", "20", "Next") + "\n",
         nullptr,
         {{"Add", 0x100, 0x10}, {"Next", 0x200, 0x20}}},
        {"control byte ends the name",
         start + SymbolLine("100", "10", "Add\tValues") + "\r" + SymbolLine("200", "20", "Next"),
         nullptr,
         {{"Add", 0x100, 0x10}, {"Next", 0x200, 0x20}}},
        {"short last line",
         start + symbolLine + "\n" + sectionLine,
         nullptr,
         {{"AddValues", 0x10040, 0x1c}}},
        {"short last line with line end",
         start + symbolLine + "\r\n" + fileLine + "\r\n",
         nullptr,
         {{"AddValues", 0x10040, 0x1c}}},
    });
}

TEST(MapFile, NamesAreCutOutInPlace) {
    // The last line has no line end, so there is no byte of the map after "Last" that could be
    // turned into its terminator.
    std::string bytes = header + "\r\n" + symbolLine + "\r\n" + SymbolLine("1", "2", "Last");
    TextFile text = MakeText(bytes);
    SymbolTable table;
    ASSERT_TRUE(SucceedsOrPrints(ParseMapText("game.map", text, table)));
    // Skips the header, its CR LF and the 48 columns before the name.
    std::size_t nameAt = header.size() + 2 + 48;
    ASSERT_NE(table.Find("AddValues"), nullptr);
    // Compares the pointers, not the characters: the table must refer to the bytes of the text and
    // not to a copy. The text must therefore outlive the table's use.
    EXPECT_EQ(table.Find("AddValues")->name, text.Text() + nameAt);
    // "AddValues" has 9 characters, so the CR behind it is what becomes the terminator. The LF
    // after that stays as it was.
    EXPECT_EQ(text.Text()[nameAt + 9], '\0');
    EXPECT_EQ(text.Text()[nameAt + 10], '\n');
    ASSERT_NE(table.Find("Last"), nullptr);
}

TEST(MapFile, ReadingReplacesTheSymbolsOfASymFile) {
    testing::ScratchDir dir;
    std::string good = dir.File("good.map");
    std::string bad = dir.File("bad.map");
    std::string wrongHeader = dir.File("header.map");
    std::string missing = dir.File("missing.map");
    testing::WriteFile(good, Join({header, sectionLine, symbolLine}, "\r\n"));
    // "Title" would be passed over ahead of the first data line. Here it follows one, so the read
    // fails after a good symbol line has gone by.
    testing::WriteFile(bad, Join({header, symbolLine, "Title", symbolLine}, "\r\n"));
    testing::WriteFile(wrongHeader, "Address Size\r\n" + symbolLine);

    struct ReadCase {
        std::string path;
        bool ok;
        std::string message;
    };
    // The messages carry the full path that was passed in, so they are put together here instead
    // of using the constants for game.map.
    std::vector<ReadCase> cases = {
        {good, true, ""},
        {bad, false, "Failed to parse map file '" + bad + "'\n"},
        {wrongHeader, false,
         "Failed to parse map file '" + wrongHeader +
             "' - First line was not what was expected.\n"},
        {missing, false, "Failed to open file '" + missing + "'\n"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.path);
        // The table and text as the .sym reader left them.
        char fromSym[] = "FromSym";
        TextFile text = MakeText("1 T 2 FromSym");
        SymbolTable table;
        // The entry's name points at the local array, which is declared before the table and so
        // outlives it.
        table.FindOrAdd(fromSym) = SymbolInfo{1, 2, fromSym};
        CaptureStdout();
        bool ok = SucceedsOrPrints(ReadMapFile(c.path.c_str(), text, table));
        EXPECT_EQ(GetCapturedStdout(), c.message);
        ASSERT_EQ(ok, c.ok);
        // Holds for each outcome, even when the file cannot be opened: the old symbols must go
        // before or despite the failure.
        EXPECT_EQ(table.Find("FromSym"), nullptr);
        if (ok) {
            ExpectSymbols(table, {{"AddValues", 0x10040, 0x1c}});
            ASSERT_TRUE(text.IsLoaded());
            // Shows that the text now holds the map and not the earlier .sym line, with its header
            // bytes unchanged.
            EXPECT_EQ(std::string(text.Text(), header.size()), header);
        } else {
            EXPECT_EQ(table.Count(), 0u);
            EXPECT_FALSE(text.IsLoaded());
        }
    }
}

// A map read in pieces, keeping the symbols of some names only; message, with the path in
// place of game.map, when it fails.
struct MapPieceCase {
    const char* what;
    std::string text;
    std::vector<std::string> wanted;
    const char* message;
    // Lists unwanted names as well, because the whole-text parse must find them; the expectation
    // for the piecewise read is filtered from this list.
    std::vector<Symbol> symbols;  // of every name in the map, when it succeeds
};

// Symbol lines of one name each, to push what follows past the first pieces.
std::string FillerLines(int count, const std::string& lineEnd) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // Each line has the same address and size but its own name, so none replaces another. Four
        // of them with one-digit numbers take 4 * (48 + 7) = 220 bytes plus line ends.
        text += SymbolLine("00020000", "00000004", "Filler" + std::to_string(i)) + lineEnd;
    }
    return text;
}

TEST(MapFileInPieces, GivesWhatTheWholeTextGivesForTheWantedNames) {
    const std::string start = header + "\r\n" + sectionLine + "\r\n";
    const std::string longName(150, 'N');
    // In the NUL case the length 8 is given because a plain literal would stop at the NUL. "Title"
    // behind it would fail the parse as a text line after data, so success shows that reading
    // ended there.
    const std::vector<MapPieceCase> cases = {
        {"CR LF lines, one name not wanted",
         Join({header, sectionLine, fileLine, symbolLine, SymbolLine("1", "2", "Other")}, "\r\n"),
         {"AddValues"},
         nullptr,
         {{"AddValues", 0x10040, 0x1c}, {"Other", 1, 2}}},
        {"a name longer than the window, then a short last line",
         start + SymbolLine("100", "10", longName) + "\n" + symbolLine + "\n" + sectionLine,
         {longName, "AddValues"},
         nullptr,
         {{longName, 0x100, 0x10}, {"AddValues", 0x10040, 0x1c}}},
        {"lines before the first data line",
         header + "\n" + std::string(60, '=') + "\n\nSection Table\n0X10000 upper-case\n" +
             symbolLine,
         {"AddValues"},
         nullptr,
         {{"AddValues", 0x10040, 0x1c}}},
        {"a later line of a name wins across pieces",
         start + SymbolLine("100", "10", "Dup") + "\n" + FillerLines(4, "\n") +
             SymbolLine("200", "20", "Dup") + "\n",
         {"Dup"},
         nullptr,
         testing::FillerSymbols("Filler", 4, {{"Dup", 0x200, 0x20}})},
        {"a high byte ends the name",
         start + SymbolLine("100", "10", "Add\x80Values more") + "\n" +
             SymbolLine("200", "20", "Next") + "\n",
         {"Add", "Next"},
         nullptr,
         {{"Add", 0x100, 0x10}, {"Next", 0x200, 0x20}}},
        {"no symbol line", start + fileLine + "\r\n", {"AddValues"}, nullptr, {}},
        {"header only", header, {"AddValues"}, nullptr, {}},
        {"the text ends at a NUL byte",
         start + symbolLine + std::string("\n\0Title\n", 8),
         {"AddValues"},
         nullptr,
         {{"AddValues", 0x10040, 0x1c}}},
        {"a header cut short", header.substr(0, 53), {}, headerFailure, {}},
        {"one space more in the header",
         "Address   Size     Align Out     In      File    Symbol\r\n" + symbolLine,
         {},
         headerFailure,
         {}},
        {"a text line past the first pieces",
         start + FillerLines(4, "\r\n") + "Title\r\n" + symbolLine,
         {"Filler0"},
         parseFailure,
         {}},
        {"an address of 17 digits past the first pieces",
         start + FillerLines(4, "\n") + SymbolLine("00000000000010040", "1c", "AddValues"),
         {"AddValues"},
         parseFailure,
         {}},
    };
    testing::ScratchDir dir;
    const std::string path = dir.File("game.map");
    // Puts the real path in place of the 8 characters of "game.map". The empty text is returned
    // early, since replace would throw on a position that find did not find.
    auto messageFor = [&path](const char* message) {
        std::string text = message == nullptr ? "" : message;
        return text.empty() ? text : text.replace(text.find("game.map"), 8, path);
    };
    for (const MapPieceCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing::WriteFile(path, c.text);
        WantedNames wanted;
        testing::AddWantedNames(wanted, c.wanted);
        // What the piecewise read must keep: for the first case AddValues remains and Other is
        // dropped.
        const std::vector<Symbol> kept = testing::KeptSymbols(c.symbols, c.wanted);

        // The whole text read at once, as the reader's other tests read it.
        TextFile whole = MakeText(c.text);
        SymbolTable all;
        CaptureStdout();
        // Checks the case's own expectations against the whole-text parser first, so a difference
        // found below comes from reading in pieces.
        ASSERT_EQ(SucceedsOrPrints(ParseMapText("game.map", whole, all)), c.message == nullptr);
        EXPECT_EQ(GetCapturedStdout(), c.message == nullptr ? "" : c.message);
        if (c.message == nullptr) {
            ExpectSymbols(all, c.symbols);
        }

        for (std::size_t piece : testing::testPieceSizes) {
            SCOPED_TRACE("pieces of " + std::to_string(piece));
            // The table as the .sym reader left it: the map replaces its symbols.
            char fromSym[] = "AddValues";
            SymbolTable table;
            // AddValues is also a wanted name in most cases. A stale entry with address 1 and size
            // 2 would be noticed where the map has no such symbol, as in the case without a symbol
            // line.
            table.FindOrAdd(fromSym) = SymbolInfo{1, 2, fromSym};
            // Starts as the opposite of the value expected after success, so a reader that never
            // sets it fails the check.
            bool held = c.symbols.empty();
            CaptureStdout();
            bool ok = SucceedsOrPrints(ReadMapFileFor(path.c_str(), wanted, table, held, piece));
            EXPECT_EQ(GetCapturedStdout(), messageFor(c.message));
            ASSERT_EQ(ok, c.message == nullptr);
            if (ok) {
                ExpectSymbols(table, kept);
                testing::ExpectWantedPointers(table, c.wanted, kept);
                // Tells whether the map has a symbol of any name, so it is compared with the full
                // list and not with the kept one.
                EXPECT_EQ(held, !c.symbols.empty());
            } else {
                // In the cases with filler lines the fault comes after wanted symbols may already
                // have been stored, such as Filler0; they must be gone again.
                EXPECT_EQ(table.Count(), 0u);
            }
        }
    }
}

// A set of 5,000 wanted names, too many to stay in a core's cache, is looked up some lines
// behind the scan, which must not lose a line at a piece's end.
TEST(MapFileInPieces, ManyWantedNames) {
    std::string text = header + "\r\n" + sectionLine + "\r\n";
    std::vector<std::string> names;
    std::vector<Symbol> expected;
    for (int i = 0; i < 10000; ++i) {
        names.push_back("Game::Function" + std::to_string(i) + "(int)");
        char address[16];
        // Addresses rise by 16, the size of each function, so a symbol mixed up with its neighbour
        // shows. The last is 0x10000 + 9999 * 16 = 0x370f0, well within 8 digits, and the buffer
        // has room for them and the terminator.
        std::snprintf(address, sizeof address, "%08x", 0x10000 + i * 16);
        text += SymbolLine(address, "00000010", names.back()) + "\r\n";
        // Even numbers are expected and odd ones are not, matching the step of 2 with which the
        // wanted names are added below.
        if (i % 2 == 0) {
            expected.push_back({names.back(), std::uint64_t(0x10000 + i * 16), 0x10});
        }
    }
    testing::ScratchDir dir;
    const std::string path = dir.File("game.map");
    testing::WriteFile(path, text);
    WantedNames wanted;
    for (std::size_t i = 0; i < names.size(); i += 2) {
        // The vector is complete by now. Adding while it still grew could move the strings and
        // leave earlier pointers dangling.
        wanted.Add(names[i].c_str());
    }
    // The lines are 70 to 73 bytes long with their CR LF. Pieces of 13 and 64 bytes therefore
    // split each of them, while one of 4096 holds more than fifty, with a split only near its
    // ends.
    for (std::size_t piece : {std::size_t{13}, std::size_t{64}, std::size_t{4096}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        SymbolTable table;
        bool held = false;
        ASSERT_TRUE(SucceedsOrPrints(ReadMapFileFor(path.c_str(), wanted, table, held, piece)));
        EXPECT_TRUE(held);
        ExpectSymbols(table, expected);
    }
}

TEST(MapFileInPieces, FileThatCannotBeOpenedLeavesTheTableEmpty) {
    testing::ScratchDir dir;
    std::string missing = dir.File("missing.map");
    char fromSym[] = "FromSym";
    SymbolTable table;
    table.FindOrAdd(fromSym) = SymbolInfo{1, 2, fromSym};
    WantedNames wanted;
    // The old symbol's name is itself wanted, so being wanted must not save it when the file
    // cannot be opened.
    wanted.Add(fromSym);
    bool held = true;
    CaptureStdout();
    // Leaves out the piece size, so this call runs with the reader's default.
    EXPECT_FALSE(SucceedsOrPrints(ReadMapFileFor(missing.c_str(), wanted, table, held)));
    EXPECT_EQ(GetCapturedStdout(), "Failed to open file '" + missing + "'\n");
    EXPECT_EQ(table.Count(), 0u);
}

}  // namespace
}  // namespace quorvex
