// The fast paths of the symbol readers against the plain rules they stand for: the
// word-wise name end, the queue of adds, the hashed
// lookups and the word-wise column test of the map reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/TestText.h"
#include "readers/HexField.h"
#include "readers/MapFile.h"
#include "readers/SymFile.h"
#include "readers/SymbolTable.h"
#include "readers/TextScan.h"

namespace quorvex {
namespace {

using testing::SucceedsOrPrints;

using testing::MakeText;

TEST(SymbolScan, NameEndIsTheFirstControlOrHighByte) {
    // Every byte value at every place of a name, from every alignment, up to the text end.
    constexpr std::size_t length = 40;
    for (int value = 0; value < 256; ++value) {
        for (std::size_t at = 0; at < length; ++at) {
            std::vector<char> text(length + 1, 'n');
            text[length] = '\0';
            text[at] = static_cast<char>(value);
            for (std::size_t start = 0; start < 8; ++start) {
                const char* expected = text.data() + start;
                while (static_cast<signed char>(*expected) >= 32) {
                    ++expected;
                }
                ASSERT_EQ(FindSymbolNameEnd(text.data() + start, text.data() + length + 1),
                          expected)
                    << "byte " << value << " at " << at << " from " << start;
            }
        }
    }
}

TEST(SymbolScan, RepeatedNamesEndAsIfAddedLineByLine) {
    // Names repeat right after each other and further apart than the queue is deep; the
    // later line's values win and the name points at the later line.
    std::string file;
    std::vector<std::string> names;
    std::vector<std::size_t> nameOffsets;
    for (int line = 0; line < 60; ++line) {
        names.push_back(line % 3 == 0 ? "same" : "name" + std::to_string(line % 19));
        char fields[32];
        std::snprintf(fields, sizeof fields, "%x T %x ", 0x1000 + line, line + 1);
        file += fields;
        nameOffsets.push_back(file.size());
        file += names.back() + "\n";
    }
    TextFile text = MakeText(file);
    SymbolTable table;
    ASSERT_TRUE(SucceedsOrPrints(ParseSymText("game.sym", text, table)));
    std::size_t distinct = 0;
    for (std::size_t line = 0; line < names.size(); ++line) {
        bool repeatedLater = false;
        for (std::size_t next = line + 1; next < names.size(); ++next) {
            repeatedLater = repeatedLater || names[next] == names[line];
        }
        if (repeatedLater) {
            continue;
        }
        ++distinct;
        const SymbolInfo* found = table.Find(names[line].c_str());
        ASSERT_NE(found, nullptr) << names[line];
        EXPECT_EQ(found->address, 0x1000u + line) << names[line];
        EXPECT_EQ(found->size, line + 1) << names[line];
        EXPECT_EQ(found->name, text.Text() + nameOffsets[line]) << names[line];
    }
    EXPECT_EQ(table.Count(), distinct);
}

TEST(SymbolScan, HashedLookupsAgreeWithPlainOnes) {
    std::vector<std::string> names;
    for (int i = 0; i < 500; ++i) {
        names.push_back("_ZN4Game" + std::to_string(i) + std::string(i % 21, 'q'));
    }
    SymbolTable table;
    for (int hash : {0, 7, -1}) {
        // Prefetching on an empty table is allowed and changes nothing.
        table.PrefetchSlot(static_cast<std::uint32_t>(hash));
        table.PrefetchEntry(static_cast<std::uint32_t>(hash));
        table.PrefetchKey(static_cast<std::uint32_t>(hash));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        std::uint32_t hash = SymbolTable::HashName(name.c_str(), name.size());
        table.FindOrAddHashed(name.c_str(), hash).address = i + 1;
    }
    ASSERT_EQ(table.Count(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        std::uint32_t hash = SymbolTable::HashName(name.c_str(), name.size());
        table.PrefetchSlot(hash);
        table.PrefetchEntry(hash);
        table.PrefetchKey(hash);
        const SymbolInfo* found = table.FindHashed(name.c_str(), hash);
        ASSERT_EQ(found, table.Find(name.c_str())) << name;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->address, i + 1);
        EXPECT_EQ(&table.FindOrAddHashed(name.c_str(), hash), &table.FindOrAdd(name.c_str()));
    }
    EXPECT_EQ(table.Count(), names.size());
    EXPECT_EQ(table.FindHashed("_ZN4Game500", SymbolTable::HashName("_ZN4Game500", 11)), nullptr);
}

TEST(SymbolScan, MapLinesEndingBeforeTheNameColumnCarryNoSymbol) {
    // A data line that ends at any column from the size field to the name column, with
    // each line end, is passed over; the symbol line after it is read.
    const std::string header = std::string(MapHeader) + "\n";
    const std::string symbolLine = "00010040 0000001c     4                         AddValues\n";
    for (const char* lineEnd : {"\n", "\r", "\r\n"}) {
        for (std::size_t column = 18; column <= 49; ++column) {
            std::string shortLine = "00010000 00000200";
            while (shortLine.size() < column) {
                shortLine += shortLine.size() % 5 == 0 ? 'x' : ' ';
            }
            SCOPED_TRACE("line end at column " + std::to_string(column));
            TextFile text = MakeText(header + shortLine + lineEnd + symbolLine);
            SymbolTable table;
            ASSERT_TRUE(SucceedsOrPrints(ParseMapText("game.map", text, table)));
            EXPECT_EQ(table.Count(), 1u);
            const SymbolInfo* found = table.Find("AddValues");
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->address, 0x10040u);
            EXPECT_EQ(found->size, 0x1cu);

            // The same line last in the text, where the text itself ends it.
            TextFile last = MakeText(header + symbolLine + shortLine);
            SymbolTable lastTable;
            ASSERT_TRUE(SucceedsOrPrints(ParseMapText("game.map", last, lastTable)));
            EXPECT_EQ(lastTable.Count(), 1u);
        }
    }
}

TEST(SymbolScan, WordWiseHexFieldsReadAsThePlainRule) {
    // Nine bytes drawn from the boundaries of every class of byte the rule tells apart,
    // at every place, followed by the text's end at every distance.
    const char alphabet[] = {'0', '9', 'a', 'f', 'A',  'F',    '/',    ':',    '@', 'G',
                             '`', 'g', 'x', ' ', '\t', '\x80', '\xb0', '\xe6', '7', 'c'};
    std::uint64_t state = 1;
    auto next = [&state](std::size_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::size_t>((state >> 33) % bound);
    };
    for (int round = 0; round < 200000; ++round) {
        std::string field(9, '0');
        // Mostly hexadecimal digits, so that eight-digit fields with one odd byte abound.
        for (char& c : field) {
            c = next(4) != 0 ? "0123456789abcdefABCDEF"[next(22)] : alphabet[next(sizeof alphabet)];
        }
        std::size_t textLength = 1 + next(12);
        std::vector<char> text(textLength + 1, '\0');
        std::memcpy(text.data(), field.data(), std::min(field.size(), textLength));
        text[textLength] = '\0';
        char* plain = text.data();
        char* wordWise = text.data();
        bool plainFailed = false;
        bool wordWiseFailed = false;
        std::uint64_t plainValue = ParseHexField(plain, plainFailed);
        std::uint64_t wordWiseValue =
            ParseHexFieldWithin(wordWise, text.data() + textLength + 1, wordWiseFailed);
        ASSERT_EQ(wordWiseFailed, plainFailed) << std::string(text.data(), textLength);
        ASSERT_EQ(wordWiseValue, plainValue) << std::string(text.data(), textLength);
        ASSERT_EQ(wordWise, plain) << std::string(text.data(), textLength);
    }
}

TEST(SymbolScan, LineFeedCountIsExact) {
    // Line feeds beside every byte value, from every alignment, across the word-wise
    // counters' flush points.
    std::string text;
    std::size_t expected = 0;
    for (int i = 0; i < 6000; ++i) {
        char c = static_cast<char>((i * 37) % 256);
        if (i % 7 == 0 || i % 11 == 3) {
            c = '\n';
        }
        text += c;
        expected += c == '\n' ? 1 : 0;
        if (i % 997 == 0) {
            text += std::string(2048, '\n');  // a run that fills a counter byte past 255
            expected += 2048;
        }
    }
    for (std::size_t start = 0; start < 8; ++start) {
        std::size_t plain = 0;
        for (std::size_t i = start; i < text.size(); ++i) {
            plain += text[i] == '\n' ? 1 : 0;
        }
        EXPECT_EQ(CountLineFeeds(text.data() + start, text.data() + text.size()), plain);
    }
    EXPECT_EQ(CountLineFeeds(text.data(), text.data() + text.size()), expected);
}

}  // namespace
}  // namespace quorvex
