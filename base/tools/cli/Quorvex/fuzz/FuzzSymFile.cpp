// Fuzzes the .sym reader: the bytes are the file's contents, loaded as the loader would.
// A plain reading of the same bytes, byte by byte into a std::map, says what the table
// must hold afterwards; the reader's own table (hashed, filled through a queue) must
// agree with it on the outcome, the count and every name's values.

#include <map>
#include <string>

#include "FuzzSupport.h"
#include "readers/HexField.h"
#include "readers/SymFile.h"
#include "readers/SymbolTable.h"

namespace {

struct Expected {
    std::uint64_t address;
    std::uint64_t size;
};
using ExpectedTable = std::map<std::string, Expected>;

// Every line is an address, spaces, one byte passed over, spaces, a size, spaces and a name
// that runs to the first byte below 32 as a signed value; then any run of CR and LF.
bool ReadSymPlainly(const char* text, ExpectedTable& expected) {
    auto skipSpaces = [](const char*& at) {
        while (*at == ' ') {
            ++at;
        }
    };
    const char* cursor = text;
    if (*cursor == '\0') {
        return true;
    }
    for (;;) {
        bool failed = false;
        std::uint64_t address = quorvex::ParseHexField(cursor, failed);
        if (failed) {
            return false;
        }
        skipSpaces(cursor);
        if (*cursor != '\0') {
            ++cursor;
        }
        skipSpaces(cursor);
        std::uint64_t size = quorvex::ParseHexField(cursor, failed);
        if (failed) {
            return false;
        }
        skipSpaces(cursor);
        const char* name = cursor;
        while (static_cast<signed char>(*cursor) >= 32) {
            ++cursor;
        }
        expected[std::string(name, cursor)] = {address, size};
        if (*cursor != '\0') {
            ++cursor;
        }
        while (*cursor == '\r' || *cursor == '\n') {
            ++cursor;
        }
        if (*cursor == '\0') {
            return true;
        }
    }
}

// A symbol that the table held before the read; the reader adds to the table without
// emptying it, unless the read fails.
constexpr char preloadedName[] = "preloaded symbol";

// The reader that reads the same bytes in pieces and keeps every other name of the file
// must agree with the plain reading too, at a piece size the first byte picks: a small one,
// so that names, fields and line ends are cut. The table's symbol of before stays.
void CheckPieces(const std::uint8_t* data, std::size_t size, const std::string& original) {
    ExpectedTable fromFile;
    const bool expectParsed = ReadSymPlainly(original.c_str(), fromFile);
    quorvex::WantedNames wanted;
    std::map<std::string, bool> isWanted;
    for (const auto& entry : fromFile) {
        isWanted[entry.first] = isWanted.size() % 2 == 0;
        if (isWanted[entry.first]) {
            wanted.Add(entry.first.c_str());
        }
    }
    const std::size_t pieceSize = size == 0 ? 1 : 1 + data[0] % 32;
    quorvex::SymbolTable table;
    table.FindOrAdd(preloadedName) = {0x1000, 0x10, preloadedName};
    bool held = false;
    const bool parsed = !quorvex::ParseSymInput("fuzz.sym", quorvex::InputFromBytes(data, size),
                                                wanted, table, held, pieceSize);
    QUORVEX_FUZZ_EXPECT(parsed == expectParsed);
    if (!parsed) {
        QUORVEX_FUZZ_EXPECT(table.Count() == 0);
        return;
    }
    QUORVEX_FUZZ_EXPECT(held == !fromFile.empty());
    std::size_t kept = 0;
    for (const auto& [name, values] : fromFile) {
        const quorvex::SymbolInfo* info = table.Find(name.c_str());
        if (!isWanted[name]) {
            QUORVEX_FUZZ_EXPECT(info == nullptr || name == preloadedName);
            continue;
        }
        QUORVEX_FUZZ_EXPECT(info != nullptr);
        QUORVEX_FUZZ_EXPECT(info->address == values.address && info->size == values.size);
        QUORVEX_FUZZ_EXPECT(info->name != nullptr && name == info->name);
        kept += name == preloadedName ? 0 : 1;
    }
    QUORVEX_FUZZ_EXPECT(table.Find(preloadedName) != nullptr);
    QUORVEX_FUZZ_EXPECT(table.Count() == kept + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorvex::fuzz::SilenceStandardOutput();
    quorvex::TextFile text = quorvex::fuzz::MakeTextFile(data, size);
    const std::string original(text.Text());

    ExpectedTable expected;
    expected[preloadedName] = {0x1000, 0x10};
    const bool expectParsed = ReadSymPlainly(original.c_str(), expected);
    CheckPieces(data, size, original);

    quorvex::SymbolTable table;
    table.FindOrAdd(preloadedName) = {0x1000, 0x10, preloadedName};
    const bool parsed = !quorvex::ParseSymText("fuzz.sym", text, table);

    QUORVEX_FUZZ_EXPECT(parsed == expectParsed);
    if (!parsed) {
        QUORVEX_FUZZ_EXPECT(!text.IsLoaded());
        QUORVEX_FUZZ_EXPECT(table.Count() == 0);
        QUORVEX_FUZZ_EXPECT(table.Find(preloadedName) == nullptr);
        return 0;
    }
    QUORVEX_FUZZ_EXPECT(text.IsLoaded());
    QUORVEX_FUZZ_EXPECT(table.Count() == expected.size());
    const char* begin = text.Text();
    for (const auto& [name, values] : expected) {
        const quorvex::SymbolInfo* info = table.Find(name.c_str());
        QUORVEX_FUZZ_EXPECT(info != nullptr);
        QUORVEX_FUZZ_EXPECT(info->address == values.address && info->size == values.size);
        QUORVEX_FUZZ_EXPECT(info->name != nullptr && name == info->name);
        // Names are cut out of the loaded text in place, never copied.
        QUORVEX_FUZZ_EXPECT(info->name == preloadedName ||
                            (info->name >= begin && info->name <= begin + text.size));
    }
    return 0;
}
