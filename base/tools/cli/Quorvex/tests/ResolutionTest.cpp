/*
 * Runs ResolveFunctions over function list entries and checks the addresses and lengths it writes
 * back, or the message a failure prints. An entry's text is first read as a hexadecimal address
 * with an optional length. Only text that does not start that way is looked up in the SymbolTable
 * as a name. SucceedsOrPrints gives the outcome as a bool, and its output is collected between
 * CaptureStdout and GetCapturedStdout. Results land in the list that was passed in, so the tests
 * read them from there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/TestText.h"
#include "runs/Resolution.h"

namespace quorvex {
namespace {

using testing::SucceedsOrPrints;

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// A table as a symbol reader would leave it; the names are string literals.
SymbolTable MakeTable() {
    struct Named {
        const char* name;
        std::uint64_t address;
        // Wider than the 32-bit length of a resolved entry, so that Huge and Wide can show the
        // cut: 0x1000000ff leaves 0xff.
        std::uint64_t size;
    };
    static const Named symbols[] = {
        {"main", 0x10200, 0x54},
        {"face", 0x20000, 0x10},  // never reached: the text reads as an address
        {"deadbeef_init", 0x30000, 0x20},
        {"0xg", 0x40000, 0x30},
        {"Empty", 0x50000, 0},
        {"Huge", 0x60000, 0x300000000},  // a multiple of 2^32: passes, length 0
        {"Wide", 0x123456789, 0x1000000ff},
        {"main  ", 0x70000, 0x8},
    };
    SymbolTable table;
    for (const Named& symbol : symbols) {
        // The table keeps the pointer as its key and does not copy the text. Literals outlive the
        // returned table; a local buffer here would not.
        table.FindOrAdd(symbol.name) = SymbolInfo{symbol.address, symbol.size, symbol.name};
    }
    return table;
}

struct ResolveCase {
    std::string text;
    std::string message;  // empty when the entry resolves
    // Holds 64 bits because the 32-bit limit applies to typed addresses only: the symbol Wide
    // resolves to 0x123456789.
    std::uint64_t address;
    std::uint32_t length;
};

// The first field decides the path. An address followed by a space or the text's end commits the
// entry to the address form, so "10000 main" fails without a lookup, while "10000\t20" and a run
// of 17 digits are taken whole as names.
TEST(Resolution, EntryForms) {
    // A leading space ends an empty address field, so " 10000 20" gives address 0 and length
    // 0x10000, and the 20 is ignored as trailing text.
    const std::vector<ResolveCase> cases = {
        // Address and length.
        {"10000 20", "", 0x10000, 0x20},
        {"0x10000 0x20", "", 0x10000, 0x20},
        {"10000 20 xyz", "", 0x10000, 0x20},
        {"10000    20", "", 0x10000, 0x20},
        {"10000 \x01\x80\xff 20", "", 0x10000, 0x20},
        {"ffffffff FFFFFFFF", "", 0xffffffff, 0xffffffff},
        {"face", "", 0xface, 0},
        {"add", "", 0xadd, 0},
        {"0x", "", 0, 0},
        {"", "", 0, 0},
        {" 10000 20", "", 0, 0x10000},
        {"0x100000000 10", "Invalid address: 0x0000000100000000. Address must be 32-bit.\n", 0, 0},
        {"ffffffffffffffff 10", "Invalid address: 0xFFFFFFFFFFFFFFFF. Address must be 32-bit.\n", 0,
         0},
        {"10 0x100000000", "Invalid length: 0x100000000. Length must be 32-bit.\n", 0, 0},
        {"10 000000100000000 more", "Invalid length: 000000100000000. Length must be 32-bit.\n", 0,
         0},
        {"10000 main", "Invalid address & length or symbol name: \"10000 main\".\n", 0, 0},
        {"10000 20\t", "Invalid address & length or symbol name: \"10000 20\t\".\n", 0, 0},
        {"10000 0X20", "Invalid address & length or symbol name: \"10000 0X20\".\n", 0, 0},
        // Symbol names.
        {"main", "", 0x10200, 0x54},
        {"deadbeef_init", "", 0x30000, 0x20},
        {"0xg", "", 0x40000, 0x30},
        {"Huge", "", 0x60000, 0},
        {"Wide", "", 0x123456789, 0xff},
        {"main  ", "", 0x70000, 0x8},
        {"Main", "Could not find symbol \"Main\" in the symbol file.\n", 0, 0},
        {"main ", "Could not find symbol \"main \" in the symbol file.\n", 0, 0},
        {"10000\t20", "Could not find symbol \"10000\t20\" in the symbol file.\n", 0, 0},
        {"11111111111111111", "Could not find symbol \"11111111111111111\" in the symbol file.\n",
         0, 0},
        {"Empty", "Symbol \"Empty\" has a length of 0.\n", 0, 0},
    };
    const SymbolTable table = MakeTable();
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        FunctionList list(1);
        list[0].text = c.text;
        // Marker values, checked after success and failure alike, to show that resolving leaves
        // these two fields alone.
        list[0].flags = 5;
        list[0].hash = 6;
        CaptureStdout();
        bool ok = SucceedsOrPrints(ResolveFunctions(list, table));
        EXPECT_EQ(GetCapturedStdout(), c.message);
        EXPECT_EQ(ok, c.message.empty());
        // After a failure the address and length are not compared; the zeros in those rows are
        // only placeholders.
        if (ok) {
            EXPECT_EQ(list[0].address, c.address);
            EXPECT_EQ(list[0].length, c.length);
        }
        EXPECT_EQ(list[0].flags, 5);
        EXPECT_EQ(list[0].hash, 6u);
    }
}

// With no symbols at all, a name gets the message about -sym instead of "Could not find symbol".
// "0xg" belongs here because g is no hexadecimal digit, which makes the text a name.
TEST(Resolution, EmptyTableRefusesEverySymbolName) {
    const SymbolTable empty;
    for (const char* text : {"main", "0xg", "Missing"}) {
        SCOPED_TRACE(text);
        FunctionList list(1);
        list[0].text = text;
        CaptureStdout();
        EXPECT_FALSE(SucceedsOrPrints(ResolveFunctions(list, empty)));
        EXPECT_EQ(GetCapturedStdout(),
                  std::string("Symbol \"") + text +
                      "\" referenced in function list file, but no symbol file was specified "
                      "with -sym.\n");
    }
    // Address and length texts need no table.
    FunctionList list(1);
    list[0].text = "10000 20";
    EXPECT_TRUE(SucceedsOrPrints(ResolveFunctions(list, empty)));
    EXPECT_EQ(list[0].length, 0x20u);
}

// Entries are resolved in list order. Those before the failing one keep their results, and the
// same symbol may be named twice.
TEST(Resolution, StopsAtTheFirstFailure) {
    const SymbolTable table = MakeTable();
    FunctionList list(5);
    list[0].text = "main";
    list[1].text = "10000 20";
    list[2].text = "main";
    list[3].text = "Missing";
    list[4].text = "30000 40";
    CaptureStdout();
    EXPECT_FALSE(SucceedsOrPrints(ResolveFunctions(list, table)));
    EXPECT_EQ(GetCapturedStdout(), "Could not find symbol \"Missing\" in the symbol file.\n");
    EXPECT_EQ(list[0].address, 0x10200u);
    EXPECT_EQ(list[0].length, 0x54u);
    EXPECT_EQ(list[1].address, 0x10000u);
    EXPECT_EQ(list[1].length, 0x20u);
    EXPECT_EQ(list[2].address, 0x10200u);
    EXPECT_EQ(list[2].length, 0x54u);
    // The failing entry and the valid one behind it still hold the zeros they started with, so
    // nothing was written at or after the failure.
    EXPECT_EQ(list[3].address, 0u);
    EXPECT_EQ(list[3].length, 0u);
    EXPECT_EQ(list[4].address, 0u);
    EXPECT_EQ(list[4].length, 0u);
}

// An empty table alone is no error; the message about -sym needs an entry that names a symbol.
TEST(Resolution, EmptyListSucceedsSilently) {
    FunctionList list;
    CaptureStdout();
    EXPECT_TRUE(SucceedsOrPrints(ResolveFunctions(list, SymbolTable{})));
    EXPECT_EQ(GetCapturedStdout(), "");
}

}  // namespace
}  // namespace quorvex
