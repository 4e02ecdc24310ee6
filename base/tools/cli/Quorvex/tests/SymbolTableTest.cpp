#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readers/SymbolTable.h"

namespace quorvex {
namespace {

TEST(SymbolTable, AddsZeroedEntriesAndFindsThem) {
    SymbolTable table;
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.Find("main"), nullptr);

    char mainName[] = "main";
    SymbolInfo& added = table.FindOrAdd(mainName);
    EXPECT_EQ(added.address, 0u);
    EXPECT_EQ(added.size, 0u);
    EXPECT_EQ(added.name, nullptr);
    added = SymbolInfo{0x10200, 0x54, mainName};

    char initName[] = ".init";
    table.FindOrAdd(initName, 5) = SymbolInfo{0x10000, 0x20, initName};
    EXPECT_EQ(table.Count(), 2u);

    // Lookups go by the text, not by the pointer that was added.
    const SymbolInfo* found = table.Find(std::string("main").c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->address, 0x10200u);
    EXPECT_EQ(found->size, 0x54u);
    EXPECT_EQ(found->name, mainName);
    ASSERT_NE(table.Find(".init"), nullptr);
    EXPECT_EQ(table.Find(".init")->address, 0x10000u);
    EXPECT_EQ(table.Find("mai"), nullptr);
    EXPECT_EQ(table.Find("mainx"), nullptr);
    EXPECT_EQ(table.Find(""), nullptr);

    // Finding an existing name through FindOrAdd leaves it as it was and adds nothing.
    EXPECT_EQ(table.FindOrAdd("main").address, 0x10200u);
    EXPECT_EQ(table.Count(), 2u);
}

TEST(SymbolTable, SecondAddKeepsTheFirstKeyAndTakesTheLaterValues) {
    char first[] = "Update";
    char second[] = "Update";
    SymbolTable table;
    table.FindOrAdd(first) = SymbolInfo{0x100, 0x10, first};
    SymbolInfo& again = table.FindOrAdd(second, 6);
    EXPECT_EQ(again.address, 0x100u);
    again = SymbolInfo{0x200, 0x20, second};
    EXPECT_EQ(table.Count(), 1u);

    // The key still points at the first text: spoiling the second one does not lose the
    // entry, and the entry's values are those of the later add.
    second[0] = 'X';
    const SymbolInfo* found = table.Find("Update");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->address, 0x200u);
    EXPECT_EQ(found->size, 0x20u);
    EXPECT_EQ(found->name, second);
    EXPECT_EQ(table.Find("Xpdate"), nullptr);
}

TEST(SymbolTable, NamesAreComparedExactly) {
    // Case, trailing blanks, prefixes and high bytes all make different names.
    std::vector<std::string> names = {"main",     "Main",     "MAIN", "main ", " main", "mai",
                                      "main\x80", "main\xff", "",     "a",     "b"};
    SymbolTable table;
    for (std::size_t i = 0; i < names.size(); ++i) {
        table.FindOrAdd(names[i].c_str()).address = i + 1;
    }
    ASSERT_EQ(table.Count(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const SymbolInfo* found = table.Find(names[i].c_str());
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->address, i + 1);
    }
}

TEST(SymbolTable, EveryEntryStaysFindableAcrossGrowth) {
    // Names of many lengths, so that both the word-wise and the tail part of hashing vary,
    // and sharing long prefixes the way mangled names do.
    std::vector<std::string> names;
    for (int i = 0; i < 40000; ++i) {
        names.push_back("_ZN4Game6Module" + std::to_string(i) + std::string(i % 13, 'x'));
    }
    SymbolTable grown;
    SymbolTable reserved;
    reserved.Reserve(1000);  // too small on purpose: it must still grow past it
    for (std::size_t i = 0; i < names.size(); ++i) {
        grown.FindOrAdd(names[i].c_str()) = SymbolInfo{i, i * 2, names[i].c_str()};
        reserved.FindOrAdd(names[i].c_str(), names[i].size()).address = i;
    }
    ASSERT_EQ(grown.Count(), names.size());
    ASSERT_EQ(reserved.Count(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const SymbolInfo* found = grown.Find(names[i].c_str());
        ASSERT_NE(found, nullptr) << names[i];
        ASSERT_EQ(found->address, i);
        ASSERT_EQ(found->size, i * 2);
        found = reserved.Find(names[i].c_str());
        ASSERT_NE(found, nullptr) << names[i];
        ASSERT_EQ(found->address, i);
    }
    EXPECT_EQ(grown.Find("_ZN4Game6Module40000"), nullptr);
}

TEST(SymbolTable, ClearRemovesEverythingAndTheTableCanBeFilledAgain) {
    char name[] = "main";
    SymbolTable table;
    table.Reserve(100);
    table.FindOrAdd(name) = SymbolInfo{1, 2, name};
    table.FindOrAdd("other").address = 3;
    table.Clear();
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.Find("main"), nullptr);
    EXPECT_EQ(table.Find("other"), nullptr);
    EXPECT_STREQ(name, "main");  // the text is not the table's

    SymbolInfo& again = table.FindOrAdd(name);
    EXPECT_EQ(again.address, 0u);
    again.address = 7;
    EXPECT_EQ(table.Count(), 1u);
    ASSERT_NE(table.Find("main"), nullptr);
    EXPECT_EQ(table.Find("main")->address, 7u);
}

}  // namespace
}  // namespace quorvex
