#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/ElfBuilder.h"
#include "fixtures/SymbolExpectations.h"
#include "platform/InputFile.h"
#include "readers/ElfFormat.h"
#include "readers/ElfImage.h"
#include "readers/ElfSymbols.h"
#include "readers/SymbolTable.h"

namespace quorvex::testing {
namespace {

constexpr std::uint32_t codeFlags = elf::segmentReadable | elf::segmentExecutable;
constexpr std::uint32_t dataFlags = elf::segmentReadable | elf::segmentWritable;

// Where the test executable's pieces lie: a code segment, a data segment holding .opd, and
// the tables after them.
constexpr std::uint64_t codeVaddr = 0x10000;
constexpr std::uint64_t codeOffset = 0x1000;
constexpr std::uint64_t codeSize = 0x1000;
constexpr std::uint64_t dataVaddr = 0x40000;
constexpr std::uint64_t dataOffset = 0x2000;
constexpr std::uint64_t dataSize = 0x1000;
constexpr std::uint64_t opdVaddr = dataVaddr + 0x800;
constexpr std::uint64_t opdOffset = dataOffset + 0x800;
constexpr std::uint64_t opdSize = 0x60;
constexpr std::uint64_t sectionsAt = 0x4000;
constexpr std::uint64_t symbolsAt = 0x5000;
constexpr std::uint64_t stringsAt = 0x6000;
constexpr std::uint64_t namesAt = 0x7000;

// The sections of Executable, by index.
constexpr std::uint32_t opdIndex = 2;
constexpr std::uint32_t stringsIndex = 3;
constexpr std::uint32_t symbolsIndex = 4;

const char* const readFailure = "Failed to read the symbol table of executable 'game.elf'.";
const char* const strippedFailure =
    "Executable 'game.elf' holds no symbol table: -elfSymbols needs the executable before it is "
    "stripped.";

struct Order {
    ElfKind kind;
    bool bigEndian;
};
constexpr Order bothOrders[] = {{ElfKind::Ps3, true}, {ElfKind::Ps3, false}};

std::string Describe(const Order& order) {
    return std::string(order.kind == ElfKind::Ps4 ? "PS4" : "PS3") +
           (order.bigEndian ? " big-endian" : " little-endian");
}

FixtureSymbol Function(const std::string& name, std::uint64_t value, std::uint64_t size) {
    return {name, value, size, elf::symbolFunction, 1};
}

FixtureSymbol Typed(const std::string& name, std::uint64_t value, std::uint8_t info,
                    std::uint16_t shndx = 1) {
    return {name, value, 0x10, info, shndx};
}

// An executable with the null section, .text, .opd, the symbol table of symbols and its
// string table, and the section name table, in that order.
ElfBuilder Executable(const Order& order, const std::vector<FixtureSymbol>& symbols,
                      std::uint64_t stringsOffset = stringsAt) {
    ElfBuilder builder(order.kind, order.bigEndian);
    builder.AddLoadableSegment({.offset = codeOffset, .vaddr = codeVaddr, .filesz = codeSize},
                               codeFlags, codeSize, 0x100);
    builder.AddLoadableSegment({.offset = dataOffset, .vaddr = dataVaddr, .filesz = dataSize},
                               dataFlags, dataSize, 0x100);
    builder.PlaceData(codeOffset, std::string(codeSize, 'c'));
    builder.PlaceData(dataOffset, std::string(dataSize, 'd'));
    builder.SetSectionTableOffset(sectionsAt);
    builder.AddSection("", [](auto&) {});
    builder.AddSection(".text", [](auto& header) {
        header.type = elf::sectionProgramBits;
        header.addr = codeVaddr;
        header.offset = codeOffset;
        header.size = codeSize;
    });
    builder.AddSection(".opd", [](auto& header) {
        header.type = elf::sectionProgramBits;
        header.addr = opdVaddr;
        header.offset = opdOffset;
        header.size = opdSize;
    });
    builder.AddSymbolTable(symbols, symbolsAt, stringsOffset);
    builder.AddSectionNames(namesAt);
    return builder;
}

// One reading of an executable's symbols, with everything that must outlive it.
struct Reading {
    std::vector<Symbol> preset;  // the names of the other source's entries
    std::string bytes;
    InputFile input;
    ElfImage image;
    SymbolTable table;
    ElfSymbols symbols;
    ReadResult result;

    std::string Message() const { return result ? result->message : std::string(); }
};

// Reads the executable's image, then its symbols into a table that already holds preset
// (names that outlive the table, as a .sym text would).
std::unique_ptr<Reading> Read(const ElfBuilder& builder, ElfKind kind,
                              const std::vector<Symbol>& preset = {}) {
    auto reading = std::make_unique<Reading>();
    reading->bytes = builder.Build();
    reading->input = InputFromBytes(reading->bytes.data(), reading->bytes.size());
    const ReadResult imageRead = ReadElfImage("game.elf", reading->image, kind, reading->input);
    EXPECT_FALSE(imageRead) << imageRead->message;
    reading->preset = preset;
    for (const Symbol& symbol : reading->preset) {
        reading->table.FindOrAdd(symbol.name.c_str()) = {symbol.address, symbol.size,
                                                         symbol.name.c_str()};
    }
    reading->result = ReadElfSymbols("game.elf", reading->image, reading->input, reading->table,
                                     reading->symbols);
    return reading;
}

// The address FindCodeAddress gives for name, or its failure's message.
struct CodeAddress {
    std::uint64_t address = 0;
    std::string failure;
};

CodeAddress CodeAddressOf(const Reading& reading, const char* name) {
    const SymbolInfo* symbol = reading.table.Find(name);
    EXPECT_NE(symbol, nullptr) << name;
    if (symbol == nullptr) {
        return {};
    }
    CodeAddress result;
    if (ReadResult failure = FindCodeAddress(reading.symbols, reading.image, reading.input, *symbol,
                                             result.address)) {
        result.failure = failure->message;
    }
    return result;
}

bool IsAmbiguous(const Reading& reading, const char* name) {
    const SymbolInfo* symbol = reading.table.Find(name);
    EXPECT_NE(symbol, nullptr) << name;
    return symbol != nullptr && IsAmbiguousSymbol(reading.symbols, *symbol);
}

// Which symbols are taken: functions, objects and untyped symbols of any binding that are
// defined and named, whatever section index they carry; every other type, undefined
// symbols and empty names are passed over, and the names of those passed over for their
// type or section are never read (an offset far outside the string table does no harm).
TEST(ElfSymbolsRead, TakesDefinedNamedFunctionsObjectsAndUntypedSymbols) {
    const std::uint8_t global = elf::symbolGlobal << elf::symbolBindingShift;
    const std::vector<FixtureSymbol> symbols = {
        Function("main", 0x10040, 0x40),
        Typed("table", 0x40010, elf::symbolObject),
        Typed("_start", 0x10000, elf::symbolNoType),
        Typed("GlobalFunction", 0x10100, global | elf::symbolFunction),
        Typed("absolute", 0x1234, elf::symbolObject, elf::sectionAbsolute),
        Typed("numberedElsewhere", 0x10200, elf::symbolFunction, elf::sectionIndexElsewhere),
        Typed("_ZN4Game6UpdateEf", 0x10300, elf::symbolFunction),
        Typed("with space \xC3\xA9", 0x10400, elf::symbolFunction),
        Typed(".text", 0x10000, elf::symbolSection),
        Typed("main.cpp", 0, elf::symbolFile),
        Typed("common", 0x40020, elf::symbolCommon),
        Typed("threadLocal", 0x0, elf::symbolThreadLocal),
        Typed("indirect", 0x10500, elf::symbolOsSpecific),
        Typed("undefinedFunction", 0, elf::symbolFunction, elf::sectionUndefined),
        Typed("undefinedObject", 0, global | elf::symbolObject, elf::sectionUndefined),
        Typed("", 0x10600, elf::symbolFunction),
        Typed("skippedWithBadName", 0, elf::symbolFunction, elf::sectionUndefined),
        Typed("sectionWithBadName", 0, elf::symbolSection),
    };
    for (const Order& order : bothOrders) {
        SCOPED_TRACE(Describe(order));
        ElfBuilder builder = Executable(order, symbols);
        // The last two symbols' names lie far outside the string table.
        for (std::uint64_t index : {symbols.size() - 1, symbols.size()}) {
            builder.PatchBytes(symbolsAt + index * elf::symbolSize,
                               builder.WordBytes<std::uint32_t>(0xFFFFFF00));
        }
        auto reading = Read(builder, order.kind);
        ASSERT_FALSE(reading->result) << reading->Message();
        ExpectSymbols(reading->table, {{"main", 0x10040, 0x40},
                                       {"table", 0x40010, 0x10},
                                       {"_start", 0x10000, 0x10},
                                       {"GlobalFunction", 0x10100, 0x10},
                                       {"absolute", 0x1234, 0x10},
                                       {"numberedElsewhere", 0x10200, 0x10},
                                       {"_ZN4Game6UpdateEf", 0x10300, 0x10},
                                       {"with space \xC3\xA9", 0x10400, 0x10}});
        EXPECT_EQ(reading->symbols.symbolCount, 8u);
        for (const char* name : {"main", "table", "_start"}) {
            EXPECT_FALSE(IsAmbiguous(*reading, name));
        }
    }
}

// Every symbol table contributes in section order, each with the string table its sh_link
// names: two tables may share one, and string tables may overlap in the file. A name
// defined again at the same address takes the later size; a name the table held already
// (from a .sym file) takes the executable's values, while its other names stay.
TEST(ElfSymbolsRead, SeveralSymbolTablesInSectionOrder) {
    for (const Order& order : bothOrders) {
        SCOPED_TRACE(Describe(order));
        ElfBuilder builder =
            Executable(order, {Function("first", 0x10000, 0x10), Function("shared", 0x10100, 0x20),
                               Function("fromSym", 0x10200, 0x30)});
        // A second string table that starts inside the first one's bytes (at "shared") and
        // runs on past them, and a symbol table on it.
        const std::uint32_t sharedAt = 1 + 6;  // after "\0first\0"
        const std::string extra = std::string("second") + '\0';
        builder.PlaceData(stringsAt + 0x40, extra);
        const std::uint32_t overlapping = builder.AddSection(".strtab2", [&](auto& header) {
            header.type = elf::sectionStringTable;
            header.offset = stringsAt + sharedAt;
            header.size = 0x40 - sharedAt + extra.size();
        });
        // The null symbol, "shared" again with a new size, and "second".
        const std::string entries =
            std::string(elf::symbolSize, '\0') +
            builder.SymbolBytes(Function("", 0x10100, 0x28), 0) +
            builder.SymbolBytes(Function("", 0x10300, 0x50), 0x40 - sharedAt);
        builder.PlaceData(0x5800, entries);
        builder.AddSection(".symtab2", [&](auto& header) {
            header.type = elf::sectionSymbolTable;
            header.offset = 0x5800;
            header.size = entries.size();
            header.link = overlapping;
            header.entsize = 0;  // 0 is taken for 24
        });
        // A third table on the first string table: "first" once more, at its address.
        builder.AddSection(".symtab3", [&](auto& header) {
            header.type = elf::sectionSymbolTable;
            header.offset = symbolsAt;
            header.size = 2 * elf::symbolSize;
            header.link = stringsIndex;
            header.entsize = elf::symbolSize;
        });

        auto reading =
            Read(builder, order.kind, {{"fromSym", 0x99999, 0x9}, {"onlyInSym", 0x88888, 0x8}});
        ASSERT_FALSE(reading->result) << reading->Message();
        ExpectSymbols(reading->table, {{"first", 0x10000, 0x10},
                                       {"shared", 0x10100, 0x28},
                                       {"fromSym", 0x10200, 0x30},
                                       {"second", 0x10300, 0x50},
                                       {"onlyInSym", 0x88888, 0x8}});
        EXPECT_EQ(reading->symbols.symbolCount, 6u);
        // The overlapping string tables are held once: their union, from the first one's
        // start to the second one's end.
        EXPECT_EQ(reading->symbols.namesSize, 0x40 + extra.size());
        for (const char* name : {"first", "shared", "fromSym", "second", "onlyInSym"}) {
            EXPECT_FALSE(IsAmbiguous(*reading, name)) << name;
        }
    }
}

// More sections than e_shnum holds: the count is section 0's sh_size and, with e_shstrndx
// SHN_XINDEX, the section name table is the one section 0's sh_link names. The count is
// honoured: a table that lies past it is not read.
TEST(ElfSymbolsRead, ExtendedSectionNumbering) {
    for (const Order& order : bothOrders) {
        SCOPED_TRACE(Describe(order));
        ElfBuilder builder = Executable(order, {Function("descriptor", opdVaddr, 0x18)});
        builder.PlaceData(opdOffset, builder.WordBytes<std::uint64_t>(codeVaddr + 0x80));
        const std::uint32_t count = builder.SectionCount();
        const std::uint32_t namesIndex = count - 1;
        builder.SetSectionCount(0);
        builder.EditHeader([](auto& header) { header.shstrndx = elf::sectionIndexElsewhere; });
        builder.EditSection(0, [&](auto& header) {
            header.size = count;
            header.link = namesIndex;
        });
        {
            auto reading = Read(builder, order.kind);
            ASSERT_FALSE(reading->result) << reading->Message();
            ExpectSymbols(reading->table, {{"descriptor", opdVaddr, 0x18}});
            SectionTable sections;
            ASSERT_FALSE(FindSectionTable("game.elf", reading->image, reading->input, sections));
            EXPECT_EQ(sections.offset, sectionsAt);
            EXPECT_EQ(sections.count, count);
            EXPECT_EQ(sections.namesIndex, namesIndex);
            // The descriptor is found only through the names that section 0 points to.
            EXPECT_EQ(CodeAddressOf(*reading, "descriptor").address, codeVaddr + 0x80);
        }
        builder.EditSection(0, [&](auto& header) { header.size = symbolsIndex; });
        builder.EditSection(0, [&](auto& header) { header.link = 0; });
        auto reading = Read(builder, order.kind);
        EXPECT_EQ(reading->Message(), strippedFailure);
    }
}

// No section table (e_shoff 0), a table without a SHT_SYMTAB section (the dynamic symbols
// do not count) and an empty table are a stripped executable.
TEST(ElfSymbolsRead, StrippedExecutable) {
    const std::vector<std::function<void(ElfBuilder&)>> strips = {
        [](ElfBuilder& builder) { builder.EditHeader([](auto& header) { header.shoff = 0; }); },
        [](ElfBuilder& builder) {
            builder.EditSection(symbolsIndex,
                                [](auto& header) { header.type = elf::sectionDynamicSymbols; });
        },
        [](ElfBuilder& builder) {
            builder.SetSectionCount(0);
            builder.EditSection(0, [](auto& header) { header.size = 0; });
        },
    };
    for (const Order& order : bothOrders) {
        for (std::size_t strip = 0; strip < strips.size(); ++strip) {
            SCOPED_TRACE(Describe(order) + " strip " + std::to_string(strip));
            ElfBuilder builder = Executable(order, {Function("main", 0x10000, 0x10)});
            strips[strip](builder);
            auto reading = Read(builder, order.kind, {{"fromSym", 0x1, 0x2}});
            EXPECT_EQ(reading->Message(), strippedFailure);
            EXPECT_EQ(reading->table.Count(), 0u);
            EXPECT_EQ(reading->symbols.symbolCount, 0u);
        }
    }
}

// Everything that makes the tables unreadable: a section table, symbol table or string
// table outside the file, a wrong entry size or shape, a link to no section, a name that
// does not end inside its string table. Counts far beyond the file fail before any
// memory is set aside for them.
TEST(ElfSymbolsRead, UnreadableTablesFail) {
    struct Case {
        const char* what;
        std::function<void(ElfBuilder&)> breakIt;
    };
    const auto editSymbols = [](auto edit) {
        return [edit](ElfBuilder& builder) { builder.EditSection(symbolsIndex, edit); };
    };
    const auto editStrings = [](auto edit) {
        return [edit](ElfBuilder& builder) { builder.EditSection(stringsIndex, edit); };
    };
    const std::vector<Case> cases = {
        {"e_shentsize 0",
         [](ElfBuilder& b) { b.EditHeader([](auto& header) { header.shentsize = 0; }); }},
        {"e_shentsize 56",
         [](ElfBuilder& b) {
             b.EditHeader([](auto& header) { header.shentsize = elf::programHeaderSize; });
         }},
        {"section table past the end",
         [](ElfBuilder& b) { b.EditHeader([](auto& header) { header.shoff = 0x10000000; }); }},
        {"section table's last byte missing",
         [](ElfBuilder& b) {
             b.SetFileSize(sectionsAt + b.SectionCount() * elf::sectionHeaderSize - 1);
         }},
        {"e_shnum beyond the file", [](ElfBuilder& b) { b.SetSectionCount(0xFF00); }},
        {"extended count beyond the file",
         [](ElfBuilder& b) {
             b.SetSectionCount(0);
             b.EditSection(0, [](auto& header) { header.size = 0x0FFFFFFFFFFFFFFF; });
         }},
        {"symbol table past the end",
         editSymbols([](auto& header) { header.offset = 0xFFFFFFFFFFFFFF00; })},
        {"symbol table too long",
         editSymbols([](auto& header) { header.size = std::uint64_t{elf::symbolSize} << 50; })},
        {"sh_entsize 16", editSymbols([](auto& header) { header.entsize = 16; })},
        {"sh_entsize 48", editSymbols([](auto& header) { header.entsize = 48; })},
        {"sh_size not a multiple of 24",
         editSymbols([](auto& header) { header.size = header.size.Value() - 8; })},
        {"sh_link past the sections", editSymbols([](auto& header) { header.link = 99; })},
        {"string table past the end",
         editStrings([](auto& header) { header.offset = 0x7FFFFFFFFFFFFFFF; })},
        {"string table too long", editStrings([](auto& header) { header.size = 0x100000000; })},
        {"name offset past the string table",
         editStrings([](auto& header) { header.size = 7; })},  // "\0first\0" only
        {"name without its NUL inside the table",
         editStrings([](auto& header) { header.size = header.size.Value() - 1; })},
        {"e_shstrndx past the sections",
         [](ElfBuilder& b) { b.EditHeader([](auto& header) { header.shstrndx = 99; }); }},
        {"section name past the name table",
         [](ElfBuilder& b) { b.EditSection(1, [](auto& header) { header.name = 0x7FFF; }); }},
    };
    for (const Order& order : bothOrders) {
        for (const Case& c : cases) {
            SCOPED_TRACE(Describe(order) + ": " + c.what);
            ElfBuilder builder =
                Executable(order, {Function("first", 0x10000, 0x10), Function("last", 0, 0)});
            c.breakIt(builder);
            auto reading = Read(builder, order.kind, {{"fromSym", 0x1, 0x2}});
            EXPECT_EQ(reading->Message(), readFailure);
            EXPECT_EQ(reading->table.Count(), 0u);
            EXPECT_EQ(reading->symbols.names, nullptr);
        }
    }
}

// Section names are read only where descriptors can be: a broken section name table does
// not keep the symbols of another machine's executable from being read.
TEST(ElfSymbolsRead, SectionNamesMatterOnlyOn64BitPowerPc) {
    for (bool bigEndian : {false, true}) {
        ElfBuilder builder = Executable({ElfKind::Ps4, bigEndian}, {Function("main", 0x10, 1)});
        builder.EditHeader([](auto& header) { header.shstrndx = 99; });
        auto reading = Read(builder, ElfKind::Ps4);
        ASSERT_FALSE(reading->result) << reading->Message();
        ExpectSymbols(reading->table, {{"main", 0x10, 1}});
    }
}

// A name is ambiguous when the executable defines it at two or more different addresses,
// in one table or across tables; defined twice at one address it is not, and a .sym
// file's other address does not count.
TEST(ElfSymbolsAmbiguity, NamesAtDifferentAddressesAreAmbiguous) {
    for (const Order& order : bothOrders) {
        SCOPED_TRACE(Describe(order));
        ElfBuilder builder = Executable(order, {
                                                   Function("helper", 0x10000, 0x10),
                                                   Function("once", 0x10100, 0x10),
                                                   Function("twiceSame", 0x10200, 0x10),
                                                   Function("helper", 0x10800, 0x20),
                                                   Function("twiceSame", 0x10200, 0x30),
                                                   Function("thrice", 0x10300, 0x10),
                                                   Function("thrice", 0x10300, 0x10),
                                                   Function("thrice", 0x10310, 0x10),
                                                   Function("back", 0x10400, 0x10),
                                                   Function("back", 0x10410, 0x10),
                                                   Function("back", 0x10400, 0x10),
                                                   Function("inSymToo", 0x10500, 0x10),
                                               });
        auto reading = Read(builder, order.kind, {{"inSymToo", 0x20000, 0x4}});
        ASSERT_FALSE(reading->result) << reading->Message();
        for (const char* name : {"helper", "thrice", "back"}) {
            EXPECT_TRUE(IsAmbiguous(*reading, name)) << name;
        }
        for (const char* name : {"once", "twiceSame", "inSymToo"}) {
            EXPECT_FALSE(IsAmbiguous(*reading, name)) << name;
        }
        EXPECT_EQ(reading->table.Find("twiceSame")->size, 0x30u);
        EXPECT_EQ(reading->symbols.symbolCount, 12u);
    }
    EXPECT_EQ(AmbiguousSymbolFailure("helper").message,
              "Symbol \"helper\" is defined at more than one address in the executable's symbol "
              "table; name it by address.");
}

// The descriptors of .opd: the 64-bit word when it points into executable code, else the
// 32-bit word; neither is a failure that names the symbol, found only when the name is
// looked up. Symbols outside .opd, data symbols inside it, and names of other sources
// keep their own addresses.
TEST(ElfSymbolsDescriptors, ResolvedToTheCodeTheirFirstWordNames) {
    const std::string noCode =
        "names a function descriptor whose code address lies in no executable segment.";
    for (const Order& order : bothOrders) {
        SCOPED_TRACE(Describe(order));
        ElfBuilder builder =
            Executable(order, {
                                  Function("wide", opdVaddr, 0x100),
                                  Function("narrow", opdVaddr + 0x18, 0x80),
                                  Function("toData", opdVaddr + 0x30, 0x8),
                                  Function("pastCode", opdVaddr + 0x40, 0x8),
                                  Function("lastFour", opdVaddr + opdSize - 4, 4),
                                  Function("plain", codeVaddr + 0x10, 0x20),
                                  Typed("dataInOpd", opdVaddr + 0x48, elf::symbolObject),
                                  Typed("laterData", opdVaddr, elf::symbolNoType),
                                  Function("laterData", opdVaddr, 0x100),
                                  Function("laterFunction", opdVaddr, 0x100),
                                  Typed("laterFunction", opdVaddr, elf::symbolNoType),
                              });
        const auto place32 = [&](std::uint64_t at, std::uint32_t first, std::uint32_t second) {
            builder.PlaceData(at, builder.WordBytes(first) + builder.WordBytes(second));
        };
        builder.PlaceData(opdOffset, builder.WordBytes<std::uint64_t>(codeVaddr + 0x100));
        // Two 32-bit words whose 64-bit reading lies nowhere.
        place32(opdOffset + 0x18, codeVaddr + 0x200, codeVaddr + 0x300);
        builder.PlaceData(opdOffset + 0x30, builder.WordBytes<std::uint64_t>(dataVaddr + 0x10));
        builder.PlaceData(opdOffset + 0x40, builder.WordBytes<std::uint64_t>(codeVaddr + codeSize));
        builder.PlaceData(opdOffset + opdSize - 4,
                          builder.WordBytes<std::uint32_t>(codeVaddr + codeSize - 1));
        auto reading = Read(builder, order.kind, {{"fromSym", opdVaddr, 0x8}});
        ASSERT_FALSE(reading->result) << reading->Message();

        EXPECT_EQ(CodeAddressOf(*reading, "wide").address, codeVaddr + 0x100);
        EXPECT_EQ(CodeAddressOf(*reading, "narrow").address, codeVaddr + 0x200);
        EXPECT_EQ(CodeAddressOf(*reading, "lastFour").address, codeVaddr + codeSize - 1);
        EXPECT_EQ(CodeAddressOf(*reading, "toData").failure, "Symbol \"toData\" " + noCode);
        EXPECT_EQ(CodeAddressOf(*reading, "pastCode").failure, "Symbol \"pastCode\" " + noCode);
        EXPECT_EQ(CodeAddressOf(*reading, "plain").address, codeVaddr + 0x10);
        EXPECT_EQ(CodeAddressOf(*reading, "dataInOpd").address, opdVaddr + 0x48);
        EXPECT_EQ(CodeAddressOf(*reading, "laterData").address, codeVaddr + 0x100);
        EXPECT_EQ(CodeAddressOf(*reading, "laterFunction").address, opdVaddr);
        EXPECT_EQ(CodeAddressOf(*reading, "fromSym").address, opdVaddr);
        // The size stays the symbol's.
        EXPECT_EQ(reading->table.Find("wide")->size, 0x100u);
    }
}

// Where the descriptor's word is tested: only loadable segments with PF_X count, and only
// their file bytes; a descriptor section without file bytes has no words; another
// machine's .opd holds no descriptors.
TEST(ElfSymbolsDescriptors, OnlyExecutableFileBytesOfLoadableSegmentsHoldCode) {
    struct Case {
        const char* what;
        std::function<void(ElfBuilder&)> change;
        ElfKind kind;
        bool resolved;
    };
    const std::uint64_t target = 0x90000;
    const auto segment = [=](std::uint32_t type, std::uint32_t flags, std::uint64_t filesz) {
        return [=](ElfBuilder& builder) {
            builder.AddProgramHeader([&](auto& header) {
                header.type = type;
                header.flags = flags;
                header.vaddr = target;
                header.filesz = filesz;
                header.memsz = 0x100;
            });
        };
    };
    const std::vector<Case> cases = {
        {"executable and loadable", segment(elf::segmentLoadable, elf::segmentExecutable, 1),
         ElfKind::Ps3, true},
        {"writable too", segment(elf::segmentLoadable, codeFlags | elf::segmentWritable, 1),
         ElfKind::Ps3, true},
        {"not executable", segment(elf::segmentLoadable, dataFlags, 0x100), ElfKind::Ps3, false},
        {"not loadable", segment(elf::segmentThreadLocal, codeFlags, 0x100), ElfKind::Ps3, false},
        {"in memory only", segment(elf::segmentLoadable, codeFlags, 0), ElfKind::Ps3, false},
        {"no file bytes",
         [=](ElfBuilder& builder) {
             segment(elf::segmentLoadable, codeFlags, 0x100)(builder);
             builder.EditSection(opdIndex, [](auto& header) { header.type = elf::sectionNoBits; });
         },
         ElfKind::Ps3, false},
        {"other machine", segment(elf::segmentLoadable, elf::segmentExecutable, 0x100),
         ElfKind::Ps4, false},
    };
    for (bool bigEndian : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (bigEndian ? " big" : " little"));
            ElfBuilder builder = Executable({c.kind, bigEndian}, {Function("f", opdVaddr, 8)});
            builder.PlaceData(opdOffset, builder.WordBytes<std::uint64_t>(target));
            c.change(builder);
            auto reading = Read(builder, c.kind);
            ASSERT_FALSE(reading->result) << reading->Message();
            const CodeAddress found = CodeAddressOf(*reading, "f");
            if (c.resolved) {
                EXPECT_EQ(found.address, target);
                EXPECT_EQ(found.failure, "");
            } else if (c.kind == ElfKind::Ps4) {
                EXPECT_EQ(found.address, opdVaddr);
                EXPECT_EQ(found.failure, "");
            } else {
                EXPECT_NE(found.failure, "");
            }
        }
    }
}

// With the names a run looks up, only those are added; every other symbol is still checked
// and counted, and a wanted name keeps what the executable's other definitions of it say.
TEST(ElfSymbolsWanted, AddsOnlyTheWantedNames) {
    for (const Order& order : bothOrders) {
        SCOPED_TRACE(Describe(order));
        ElfBuilder builder = Executable(order, {
                                                   Function("helper", 0x10000, 0x10),
                                                   Function("once", 0x10100, 0x10),
                                                   Function("twiceSame", 0x10200, 0x10),
                                                   Function("helper", 0x10800, 0x20),
                                                   Function("twiceSame", 0x10200, 0x30),
                                                   Function("inSymToo", 0x10500, 0x10),
                                               });
        const std::string bytes = builder.Build();
        InputFile input = InputFromBytes(bytes.data(), bytes.size());
        ElfImage image;
        ASSERT_FALSE(ReadElfImage("game.elf", image, order.kind, input));
        const std::vector<std::string> names = {"helper", "twiceSame", "inSymToo", "absent"};
        WantedNames wanted;
        testing::AddWantedNames(wanted, names);
        SymbolTable table;
        table.FindOrAdd(names[2].c_str()) = {0x20000, 0x4, names[2].c_str()};
        ElfSymbols symbols;
        ReadResult result = ReadElfSymbolsFor("game.elf", image, input, &wanted, table, symbols);
        ASSERT_FALSE(result) << result->message;
        ExpectSymbols(
            table,
            {{"helper", 0x10800, 0x20}, {"twiceSame", 0x10200, 0x30}, {"inSymToo", 0x10500, 0x10}});
        EXPECT_EQ(symbols.symbolCount, 6u);
        EXPECT_TRUE(IsAmbiguousSymbol(symbols, *table.Find("helper")));
        EXPECT_FALSE(IsAmbiguousSymbol(symbols, *table.Find("twiceSame")));
    }
}

// Reads the executable's symbols keeping only wanted; the failure's message, or "".
std::string ReadWanted(const ElfBuilder& builder, ElfKind kind,
                       const std::vector<std::string>& names, SymbolTable& table,
                       ElfSymbols& symbols, std::string& bytes, InputFile& input) {
    bytes = builder.Build();
    input = InputFromBytes(bytes.data(), bytes.size());
    ElfImage image;
    EXPECT_FALSE(ReadElfImage("game.elf", image, kind, input));
    WantedNames wanted;
    testing::AddWantedNames(wanted, names);
    ReadResult result = ReadElfSymbolsFor("game.elf", image, input, &wanted, table, symbols);
    return result ? result->message : std::string();
}

// The names are read at their offsets, not from the whole string table: a name longer than
// what one read brings, a name that is the end of another, a name before the one read last.
TEST(ElfSymbolsWanted, NamesAtAnyOffsetAndOfAnyLength) {
    const std::string longName(70'000, 'L');
    for (const Order& order : bothOrders) {
        SCOPED_TRACE(Describe(order));
        // The string table is "\0alpha\0beta\0" then the long name and "tail".
        ElfBuilder builder =
            Executable(order,
                       {Function("alpha", 0x10000, 0x10), Function("beta", 0x10100, 0x20),
                        Function(longName, 0x10200, 0x30), Function("tail", 0x10300, 0x40),
                        Function("again", 0x10400, 0x50)},
                       0x10000);
        // "tail" named by the end of "alpha", "again" by "beta", read after the long name.
        builder.PatchBytes(symbolsAt + 4 * elf::symbolSize, builder.WordBytes<std::uint32_t>(3));
        builder.PatchBytes(symbolsAt + 5 * elf::symbolSize, builder.WordBytes<std::uint32_t>(7));
        const std::vector<std::string> names = {"pha", "beta", longName, "alpha", "missing"};
        SymbolTable table;
        ElfSymbols symbols;
        std::string bytes;
        InputFile input;
        ASSERT_EQ(ReadWanted(builder, order.kind, names, table, symbols, bytes, input), "");
        ExpectSymbols(table, {{"alpha", 0x10000, 0x10},
                              {"beta", 0x10400, 0x50},
                              {longName, 0x10200, 0x30},
                              {"pha", 0x10300, 0x40}});
        EXPECT_EQ(symbols.symbolCount, 5u);
        EXPECT_TRUE(IsAmbiguousSymbol(symbols, *table.Find("beta")));
        EXPECT_FALSE(IsAmbiguousSymbol(symbols, *table.Find("pha")));
    }
}

// A name that does not end inside its string table fails as when the tables are read whole,
// whether or not it is wanted.
TEST(ElfSymbolsWanted, NamesOutsideTheirTableFail) {
    const std::vector<std::pair<const char*, std::function<void(ElfBuilder&)>>> cases = {
        {"name offset past the string table",
         [](ElfBuilder& b) { b.EditSection(stringsIndex, [](auto& header) { header.size = 7; }); }},
        {"name without its NUL inside the table",
         [](ElfBuilder& b) {
             b.EditSection(stringsIndex,
                           [](auto& header) { header.size = header.size.Value() - 1; });
         }},
        {"string table past the end",
         [](ElfBuilder& b) {
             b.EditSection(stringsIndex, [](auto& header) { header.offset = 0x7FFFFFFFFFFFFFFF; });
         }},
    };
    for (const Order& order : bothOrders) {
        for (const auto& [what, breakIt] : cases) {
            SCOPED_TRACE(Describe(order) + ": " + what);
            ElfBuilder builder =
                Executable(order, {Function("first", 0x10000, 0x10), Function("last", 0, 0)});
            breakIt(builder);
            char fromSym[] = "fromSym";
            SymbolTable table;
            table.FindOrAdd(fromSym) = SymbolInfo{1, 2, fromSym};
            ElfSymbols symbols;
            std::string bytes;
            InputFile input;
            EXPECT_EQ(ReadWanted(builder, order.kind, {"first"}, table, symbols, bytes, input),
                      readFailure);
            EXPECT_EQ(table.Count(), 0u);
            EXPECT_EQ(symbols.names, nullptr);
        }
    }
}

}  // namespace
}  // namespace quorvex::testing
