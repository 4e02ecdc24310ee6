// -elfSymbols in the generation run, through the binary: the executable's own symbols
// beside the .sym file and the map file, function descriptors, ambiguous names, and every
// way the symbol table can fail, each leaving the output file as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ExecutableSymbolInputs.h"

namespace quorvex::testing {
namespace {

using ElfSymbolRun = WithExecutableSymbols<Generation>;

// The count line of a verbose run; the executable defines ten distinct names.
std::string CountLine(int count, const std::string& file) {
    return "Parsed " + std::to_string(count) + " symbols from \"" + file + "\"\n";
}
constexpr int executableNames = 10;

const char* const stripped =
    "Executable 'game.elf' holds no symbol table: -elfSymbols needs the executable before it is "
    "stripped.\n";
const char* const unreadable = "Failed to read the symbol table of executable 'game.elf'.\n";

std::string AmbiguousLine(const std::string& name) {
    return "Symbol \"" + name +
           "\" is defined at more than one address in the executable's symbol table; name it by "
           "address.\n";
}

std::string BrokenDescriptorLine(const std::string& name) {
    return "Symbol \"" + name +
           "\" names a function descriptor whose code address lies in no executable segment.\n";
}

class ElfSymbolOrders : public ElfSymbolRun, public ::testing::WithParamInterface<bool> {};

// The executable's symbols give what a .sym file listing each function's code gives:
// Alpha's 64-bit and Beta's 32-bit descriptor lead to their code, in either byte order,
// for the list and for the -relativeto symbol. The broken descriptor and the ambiguous
// names in the table cost nothing while nothing names them.
TEST_P(ElfSymbolOrders, RecordsEqualThoseOfAnEquivalentSymFile) {
    bigEndian_ = GetParam();
    WriteSymbolExecutable();
    WriteFile(dir_.File("code.sym"), SymText());
    for (const Args& relative : {Args{}, Args{"-relativeto", "Beta"}}) {
        SCOPED_TRACE(relative.size());
        ToolResult fromSym = Run(With({"-sym", "code.sym", "-verbose"}, relative));
        ASSERT_EQ(fromSym.status, 0) << fromSym.out;
        const std::string symRecords = Output();
        EXPECT_EQ(symRecords, ExpectedRecords(relative.empty() ? 0 : 0x10040));

        ToolResult fromElf = Run(With({"-elfSymbols", "-verbose"}, relative));
        std::string expected = fromSym.out;
        const std::string symCount = CountLine(executableNames, "code.sym");
        ASSERT_NE(expected.find(symCount), std::string::npos) << expected;
        expected.replace(expected.find(symCount), symCount.size(),
                         CountLine(executableNames, "game.elf"));
        EXPECT_EQ(fromElf.out, expected);
        EXPECT_EQ(fromElf.status, 0);
        EXPECT_EQ(Output(), symRecords);
    }
}

INSTANTIATE_TEST_SUITE_P(BothByteOrders, ElfSymbolOrders, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "BigEndian" : "LittleEndian");
});

// The .sym file is read first: a name in both sources keeps the executable's values,
// wherever the options stand; a name only the .sym file has is still found.
TEST_F(ElfSymbolRun, ANameInBothSourcesKeepsTheExecutablesValues) {
    WriteFile(dir_.File("other.sym"),
              "00010040 T 00000030 Alpha\r\n"
              "00040010 T 00000010 OnlyInSym\r\n");
    WriteFile(dir_.File("funcs.txt"), "Alpha\nOnlyInSym 2\n");
    const std::string expected = RecordText(versionCode, 0x10000, 0x20, HashAt(0x10000, 0x20), 0) +
                                 RecordText(versionCode, 0x40010, 0x10, HashAt(0x40010, 0x10), 2);
    for (const Args& order :
         {Args{"-sym", "other.sym", "-elfSymbols"}, Args{"-elfSymbols", "-sym", "other.sym"}}) {
        SCOPED_TRACE(order[0]);
        ToolResult result = Run(order);
        EXPECT_EQ(result.out, std::string(versionLine) + "Generated CRCs for 2 functions.\n");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(Output(), expected);
    }
}

// The map file empties the table before it is read: the executable's names are gone, and
// the map's values stand.
TEST_F(ElfSymbolRun, AMapReplacesTheExecutablesSymbols) {
    WriteFile(dir_.File("other.map"),
              "Address  Size     Align Out     In      File    Symbol\n"
              "========================================================\n"
              "00010000 00000100    16 .text\n"
              "00010040 00000030     4                         Alpha\n");
    WriteFile(dir_.File("funcs.txt"), "Alpha\n");
    ToolResult result = Run({"-elfSymbols", "-map", "other.map"});
    EXPECT_EQ(result.out, std::string(versionLine) + "Generated CRCs for 1 functions.\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Output(), RecordText(versionCode, 0x10040, 0x30, HashAt(0x10040, 0x30), 0));

    WriteFile(dir_.File("funcs.txt"), "Gamma\n");
    ASSERT_EQ(Run({"-elfSymbols"}).status, 0);
    const std::string before = Output();
    result = Run({"-map", "other.map", "-elfSymbols"});
    EXPECT_EQ(result.out,
              std::string(versionLine) + "Could not find symbol \"Gamma\" in the symbol file.\n");
    EXPECT_EQ(result.status, 7);
    EXPECT_EQ(Output(), before);
}

// The count is of the distinct names after every source; the line names the .sym file,
// else the map file, else the executable.
TEST_F(ElfSymbolRun, TheCountLineNamesTheSymFileElseTheMapElseTheExecutable) {
    WriteFile(dir_.File("other.sym"),
              "00010040 T 00000030 Alpha\r\n"
              "00040010 T 00000010 OnlyInSym\r\n");
    WriteFile(dir_.File("funcs.txt"), "0x10000 0x20 0\n");
    struct Case {
        Args sources;
        std::string countLine;
    };
    const Case cases[] = {
        {{"-elfSymbols"}, CountLine(executableNames, "game.elf")},
        {{"-sym", "other.sym", "-elfSymbols"}, CountLine(executableNames + 1, "other.sym")},
        {{"-elfSymbols", "-map", "game.map"}, CountLine(3, "game.map")},
        {{"-sym", "other.sym", "-elfSymbols", "-map", "game.map"}, CountLine(3, "other.sym")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.countLine);
        ToolResult result = Run(With(c.sources, {"-verbose"}));
        EXPECT_EQ(result.out, std::string(versionLine) + "Parsed 1 functions from \"funcs.txt\"\n" +
                                  c.countLine + "0x10000 0x20:\n" +
                                  DumpText({versionCode, 0x10000, 0x20, HashAt(0x10000, 0x20), 0}) +
                                  "Generated CRCs for 1 functions.\n");
        EXPECT_EQ(result.status, 0);
    }
}

// Only 64-bit PowerPC has descriptors: in a PS4 executable a function symbol inside .opd
// gives its own address.
TEST_F(ElfSymbolRun, APs4ExecutableHasNoDescriptors) {
    kind_ = ElfKind::Ps4;
    bigEndian_ = false;
    WriteSymbolExecutable();
    WriteFile(dir_.File("funcs.txt"), "Alpha\nBroken\nGamma 2\n");
    ToolResult result = Run({"-ps4elf", "game.elf", "-elfSymbols"});
    EXPECT_EQ(result.out, std::string(versionLine) + "Generated CRCs for 3 functions.\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Output(), RecordText(versionCode, 0x50000, 0x20, HashAt(0x50000, 0x20), 0) +
                            RecordText(versionCode, 0x50024, 0x10, HashAt(0x50024, 0x10), 0) +
                            RecordText(versionCode, 0x40010, 0x10, HashAt(0x40010, 0x10), 2));
}

// A name defined twice at one address is not ambiguous; the last definition gives the size.
TEST_F(ElfSymbolRun, ANameDefinedTwiceAtOneAddressIsFound) {
    WriteFile(dir_.File("funcs.txt"), "Twice\n");
    ToolResult result = Run({"-elfSymbols", "-relativeto", "Twice"});
    EXPECT_EQ(result.out, std::string(versionLine) + "Generated CRCs for 1 functions.\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Output(), RecordText(versionCode, 0, 0x10, HashAt(0x100c0, 0x10), 0));
}

// Section 0 holds the section count and the index of the section name table: the
// descriptors in .opd are still found.
TEST_F(ElfSymbolRun, ExtendedSectionNumbering) {
    WriteSymbolExecutable([](ElfBuilder& elf) {
        const std::uint32_t count = elf.SectionCount();
        elf.SetSectionCount(0);
        elf.EditSection(0, [&](auto& header) {
            header.size = count;
            header.link = sectionNamesSection;
        });
        elf.EditHeader([](auto& header) { header.shstrndx = elf::sectionIndexElsewhere; });
    });
    ToolResult result = Run({"-elfSymbols"});
    EXPECT_EQ(result.out, std::string(versionLine) + "Generated CRCs for 3 functions.\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Output(), ExpectedRecords());
}

struct ElfSymbolsFailure {
    const char* name;
    const char* funcs;  // replaces the function list when not null
    Args extra;
    std::function<void(ElfBuilder&)> edit;  // changes the executable when set
    std::vector<ExecutableSymbol> more;     // added to its symbols
    std::string message;                    // printed after the version code line
    int status;
};

void PrintTo(const ElfSymbolsFailure& failure, std::ostream* out) {
    *out << failure.name;
}

class ElfSymbolsFailures : public ElfSymbolRun,
                           public ::testing::WithParamInterface<ElfSymbolsFailure> {};

TEST_P(ElfSymbolsFailures, PrintsItsMessageAndLeavesTheOutputFileAlone) {
    const ElfSymbolsFailure& failure = GetParam();
    symbols_.insert(symbols_.end(), failure.more.begin(), failure.more.end());
    WriteSymbolExecutable(failure.edit);
    if (failure.funcs != nullptr) {
        WriteFile(dir_.File("funcs.txt"), failure.funcs);
    }
    WriteFile(dir_.File("out.txt"), "[1,2,3,4,5],");
    const std::vector<std::string> before = ListDir(dir_.Path());
    ToolResult result = Run(With({"-elfSymbols"}, failure.extra));
    EXPECT_EQ(result.out, versionLine + failure.message);
    EXPECT_EQ(result.status, failure.status);
    EXPECT_EQ(Output(), "[1,2,3,4,5],");
    EXPECT_EQ(ListDir(dir_.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    EveryCause, ElfSymbolsFailures,
    ::testing::Values(
        ElfSymbolsFailure{"NoSectionTable",
                          nullptr,
                          {},
                          [](ElfBuilder& elf) { elf.EditHeader([](auto& h) { h.shoff = 0; }); },
                          {},
                          stripped,
                          6},
        // The map replaces the executable's symbols, but only once they were read.
        ElfSymbolsFailure{"NoSectionTableBesideAMap",
                          nullptr,
                          {"-map", "game.map"},
                          [](ElfBuilder& elf) { elf.EditHeader([](auto& h) { h.shoff = 0; }); },
                          {},
                          stripped,
                          6},
        ElfSymbolsFailure{"OnlyDynamicSymbols",
                          nullptr,
                          {},
                          [](ElfBuilder& elf) {
                              elf.EditSection(symbolTableSection,
                                              [](auto& h) { h.type = elf::sectionDynamicSymbols; });
                          },
                          {},
                          stripped,
                          6},
        ElfSymbolsFailure{
            "SectionTableOutsideTheFile",
            nullptr,
            {},
            [](ElfBuilder& elf) { elf.EditHeader([](auto& h) { h.shoff = 0x100000; }); },
            {},
            unreadable,
            6},
        ElfSymbolsFailure{"SymbolTableOutsideTheFile",
                          nullptr,
                          {},
                          [](ElfBuilder& elf) {
                              elf.EditSection(symbolTableSection,
                                              [](auto& h) { h.offset = 0x100000; });
                          },
                          {},
                          unreadable,
                          6},
        ElfSymbolsFailure{"SymbolTableRunsPastTheEndOfTheFile",
                          nullptr,
                          {},
                          [](ElfBuilder& elf) {
                              elf.EditSection(symbolTableSection,
                                              [](auto& h) { h.size = elf::symbolSize * 0x10000; });
                          },
                          {},
                          unreadable,
                          6},
        ElfSymbolsFailure{"StringTableOutsideTheFile",
                          nullptr,
                          {},
                          [](ElfBuilder& elf) {
                              elf.EditSection(stringTableSection,
                                              [](auto& h) { h.offset = 0x100000; });
                          },
                          {},
                          unreadable,
                          6},
        ElfSymbolsFailure{"WrongEntrySize",
                          nullptr,
                          {},
                          [](ElfBuilder& elf) {
                              elf.EditSection(symbolTableSection,
                                              [](auto& h) { h.entsize = elf::symbolSize - 8; });
                          },
                          {},
                          unreadable,
                          6},
        ElfSymbolsFailure{"NameOutsideItsStringTable",
                          nullptr,
                          {},
                          [](ElfBuilder& elf) {
                              // st_name of the first symbol after the null one
                              elf.PatchBytes(symbolTableAt + elf::symbolSize,
                                             elf.WordBytes<std::uint32_t>(0xFFFF));
                          },
                          {},
                          unreadable,
                          6},
        ElfSymbolsFailure{
            "AmbiguousInTheList", "Alpha\nLocal\n", {}, {}, {}, AmbiguousLine("Local"), 7},
        ElfSymbolsFailure{
            "TwoDescriptorsOfOneFunction", "Alias\n", {}, {}, {}, AmbiguousLine("Alias"), 7},
        ElfSymbolsFailure{"AmbiguousRelativeTo",
                          nullptr,
                          {"-relativeto", "Local"},
                          {},
                          {},
                          AmbiguousLine("Local"),
                          11},
        ElfSymbolsFailure{"BrokenDescriptorInTheList",
                          "Alpha\nBroken\nLocal\n",
                          {},
                          {},
                          {},
                          BrokenDescriptorLine("Broken"),
                          6},
        ElfSymbolsFailure{
            "ListOrder", "Alpha\nLocal\nBroken\n", {}, {}, {}, AmbiguousLine("Local"), 7},
        ElfSymbolsFailure{"BrokenDescriptorAsRelativeTo",
                          nullptr,
                          {"-relativeto", "Broken"},
                          {},
                          {},
                          BrokenDescriptorLine("Broken"),
                          6},
        ElfSymbolsFailure{"DescriptorLeadsIntoData",
                          "IntoData\n",
                          {},
                          {},
                          {DescribedSymbol("IntoData", tableVaddr, 0x10, Descriptor::Wide)},
                          BrokenDescriptorLine("IntoData"),
                          6}),
    [](const ::testing::TestParamInfo<ElfSymbolsFailure>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvex::testing
