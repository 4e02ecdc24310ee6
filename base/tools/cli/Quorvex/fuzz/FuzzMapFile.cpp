// Fuzzes the linker map reader: the bytes are the file's contents, loaded as the loader
// would. A plain reading of the same bytes by their columns, byte by byte into a std::map,
// says what the table must hold afterwards; the reader (which scans eight bytes at a time
// and fills its table through a queue) must agree on the outcome, the count and every
// name's values.

#include <cstring>
#include <map>
#include <string>

#include "FuzzSupport.h"
#include "readers/HexField.h"
#include "readers/MapFile.h"
#include "readers/SymbolTable.h"

namespace {

constexpr std::size_t nameColumn = 48;

struct Expected {
    std::uint64_t address;
    std::uint64_t size;
};
using ExpectedTable = std::map<std::string, Expected>;

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}
// Bytes are classed as signed 8-bit values.
bool IsBlankOrControl(char c) {
    return static_cast<signed char>(c) <= 32;
}

const char* FindLineEnd(const char* at) {
    while (*at != '\0' && !IsLineEnd(*at)) {
        ++at;
    }
    return at;
}

const char* SkipLineEnds(const char* at) {
    while (IsLineEnd(*at)) {
        ++at;
    }
    return at;
}

// The header; lines passed over until one starts with a hexadecimal field; from there on
// data lines "address separators size ...", each carrying a symbol when it reaches column
// 48 without a line end, with a printable byte at 48 and a blank or control byte at 47.
bool ReadMapPlainly(const char* text, ExpectedTable& expected) {
    if (std::strncmp(text, quorvex::MapHeader, sizeof quorvex::MapHeader - 1) != 0) {
        return false;
    }
    const char* cursor = text;
    for (;;) {
        if (*cursor == '\0') {
            return true;
        }
        if (quorvex::StartsWithHexField(cursor)) {
            break;
        }
        cursor = SkipLineEnds(FindLineEnd(cursor));
    }
    for (;;) {
        const char* lineStart = cursor;
        bool failed = false;
        std::uint64_t address = quorvex::ParseHexField(cursor, failed);
        if (failed) {
            return false;
        }
        while (*cursor != '\0' && IsBlankOrControl(*cursor)) {
            ++cursor;
        }
        std::uint64_t size = quorvex::ParseHexField(cursor, failed);
        if (failed) {
            return false;
        }
        bool isShort = false;
        for (const char* at = cursor; at < lineStart + nameColumn; ++at) {
            if (*at == '\0' || IsLineEnd(*at)) {
                isShort = true;
                break;
            }
        }
        const char* from = cursor;
        if (!isShort) {
            const char* name = lineStart + nameColumn;
            if (!IsBlankOrControl(name[0]) && IsBlankOrControl(name[-1])) {
                const char* nameEnd = name;
                while (static_cast<signed char>(*nameEnd) >= 32) {
                    ++nameEnd;
                }
                expected[std::string(name, nameEnd)] = {address, size};
                from = nameEnd;
            }
        }
        cursor = SkipLineEnds(FindLineEnd(from));
        if (*cursor == '\0') {
            return true;
        }
    }
}

// The reader that reads the same bytes in pieces and keeps every other name of the map must
// agree with the plain reading too, at a piece size the first byte picks: a small one, so
// that the header, names, fields and line ends are cut. It empties the table first.
void CheckPieces(const std::uint8_t* data, std::size_t size, bool expectParsed,
                 const ExpectedTable& expected) {
    quorvex::WantedNames wanted;
    std::map<std::string, bool> isWanted;
    for (const auto& entry : expected) {
        isWanted[entry.first] = isWanted.size() % 2 == 0;
        if (isWanted[entry.first]) {
            wanted.Add(entry.first.c_str());
        }
    }
    const std::size_t pieceSize = size == 0 ? 1 : 1 + data[0] % 32;
    static char before[] = "from the .sym file";
    quorvex::SymbolTable table;
    table.FindOrAdd(before) = {0x1000, 0x10, before};
    bool held = false;
    const bool parsed = !quorvex::ParseMapInput("fuzz.map", quorvex::InputFromBytes(data, size),
                                                wanted, table, held, pieceSize);
    QUORVEX_FUZZ_EXPECT(parsed == expectParsed);
    if (!parsed) {
        QUORVEX_FUZZ_EXPECT(table.Count() == 0);
        return;
    }
    QUORVEX_FUZZ_EXPECT(held == !expected.empty());
    std::size_t kept = 0;
    for (const auto& [name, values] : expected) {
        const quorvex::SymbolInfo* info = table.Find(name.c_str());
        if (!isWanted[name]) {
            QUORVEX_FUZZ_EXPECT(info == nullptr);
            continue;
        }
        QUORVEX_FUZZ_EXPECT(info != nullptr);
        QUORVEX_FUZZ_EXPECT(info->address == values.address && info->size == values.size);
        QUORVEX_FUZZ_EXPECT(info->name != nullptr && name == info->name);
        ++kept;
    }
    QUORVEX_FUZZ_EXPECT(table.Count() == kept);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorvex::fuzz::SilenceStandardOutput();
    quorvex::TextFile text = quorvex::fuzz::MakeTextFile(data, size);
    const std::string original(text.Text());

    ExpectedTable expected;
    const bool expectParsed = ReadMapPlainly(original.c_str(), expected);
    CheckPieces(data, size, expectParsed, expected);

    quorvex::SymbolTable table;
    const bool parsed = !quorvex::ParseMapText("fuzz.map", text, table);

    QUORVEX_FUZZ_EXPECT(parsed == expectParsed);
    if (!parsed) {
        QUORVEX_FUZZ_EXPECT(!text.IsLoaded());
        QUORVEX_FUZZ_EXPECT(table.Count() == 0);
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
        // Names are cut out of the loaded text in place, at column 48 of their line.
        QUORVEX_FUZZ_EXPECT(info->name >= begin + nameColumn && info->name < begin + text.size);
    }
    return 0;
}
