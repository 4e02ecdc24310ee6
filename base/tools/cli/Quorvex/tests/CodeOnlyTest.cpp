// The code-only guard of the generation run (-codeOnly), through the binary: each reason a
// range fails it, which range and which segment it names, where it stands among the run's
// other failures, and that without the option the run is what it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ExecutableSymbolInputs.h"

namespace quorvex::testing {
namespace {

// The fixture with the executable's layout open to the cases below.
class CodeOnly : public WithExecutableSymbols<Generation> {
  public:
    using WithExecutableSymbols<Generation>::AddSegment;
    using WithExecutableSymbols<Generation>::dir_;
    using WithExecutableSymbols<Generation>::flags_;
    using WithExecutableSymbols<Generation>::memsz_;
    using WithExecutableSymbols<Generation>::segments_;
    using WithExecutableSymbols<Generation>::SymText;
};

// The segments of the fixture, by index.
constexpr std::size_t codeSegment = 0;   // 0x10000, 0x100 bytes
constexpr std::size_t gammaSegment = 1;  // 0x40000, 0x80 bytes
constexpr std::size_t dataSegment = 3;   // 0x50000, writable

struct GuardFailure {
    const char* name;
    const char* funcs;  // replaces the function list when not null
    Args extra;
    std::function<void(CodeOnly&)> change;  // changes the inputs before the executable is written
    std::function<void(ElfBuilder&)> edit;  // changes the executable as it is written
    std::string message;                    // after the version code line
};

void PrintTo(const GuardFailure& failure, std::ostream* out) {
    *out << failure.name;
}

class GuardFailures : public CodeOnly, public ::testing::WithParamInterface<GuardFailure> {};

TEST_P(GuardFailures, NamesTheFirstFailingRangeAndLeavesTheOutputFileAlone) {
    const GuardFailure& failure = GetParam();
    if (failure.change) {
        failure.change(*this);
    }
    WriteSymbolExecutable(failure.edit);
    if (failure.funcs != nullptr) {
        WriteFile(dir_.File("funcs.txt"), failure.funcs);
    }
    WriteFile(dir_.File("out.txt"), "[1,2,3,4,5],");
    const std::vector<std::string> before = ListDir(dir_.Path());
    ToolResult result = Run(With({"-codeOnly"}, failure.extra));
    EXPECT_EQ(result.out, versionLine + failure.message);
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(Output(), "[1,2,3,4,5],");
    EXPECT_EQ(ListDir(dir_.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    EveryReason, GuardFailures,
    ::testing::Values(
        GuardFailure{"DataObject",
                     "Alpha\ntable\n",
                     {"-elfSymbols"},
                     {},
                     {},
                     GuardLine("table", tableVaddr, 0x10, writableReason)},
        // An entry given by address is named without its flags.
        GuardFailure{"DataByAddress",
                     "0x500c0 0x10 7\n",
                     {},
                     {},
                     {},
                     GuardLine("0x500c0 0x10", tableVaddr, 0x10, writableReason)},
        GuardFailure{"WritableAndExecutable",
                     "table\n",
                     {"-elfSymbols"},
                     [](CodeOnly& t) { t.flags_[dataSegment] |= elf::segmentExecutable; },
                     {},
                     GuardLine("table", tableVaddr, 0x10, writableReason)},
        // A .sym file written straight from the symbol table lists the descriptors.
        GuardFailure{"DescriptorAddresses",
                     nullptr,
                     {"-sym", "naive.sym"},
                     [](CodeOnly& t) { WriteFile(t.dir_.File("naive.sym"), t.SymText(true)); },
                     {},
                     GuardLine("Alpha", dataVaddr, 0x20, writableReason)},
        GuardFailure{"OutsideEverySegment",
                     "0x30000 0x10 0\n",
                     {},
                     {},
                     {},
                     GuardLine("0x30000 0x10", 0x30000, 0x10, notExecutableReason)},
        GuardFailure{"LoadableSegmentWithoutExecute",
                     nullptr,
                     {"-elfSymbols"},
                     [](CodeOnly& t) { t.flags_[gammaSegment] = elf::segmentReadable; },
                     {},
                     GuardLine("0x40010 0x10", 0x40010, 0x10, notExecutableReason)},
        // A header of another type is no segment, whatever its flags.
        GuardFailure{"OnlyLoadableSegmentsCount",
                     "0x30000 0x10 0\n",
                     {},
                     {},
                     [](ElfBuilder& elf) {
                         elf.AddProgramHeader([](auto& header) {
                             header.type = elf::segmentThreadLocal;
                             header.flags = codeSegmentFlags;
                             header.offset = 0x1000;
                             header.vaddr = 0x30000;
                             header.filesz = 0x100;
                             header.memsz = 0x100;
                         });
                     },
                     GuardLine("0x30000 0x10", 0x30000, 0x10, notExecutableReason)},
        // The first loadable segment that holds the address decides, in table order.
        GuardFailure{"TheFirstSegmentInTableOrder",
                     nullptr,
                     {"-elfSymbols"},
                     [](CodeOnly& t) {
                         const Segment code = t.segments_[codeSegment];
                         t.AddSegment(code, elf::segmentReadable, true);
                     },
                     {},
                     GuardLine("Alpha", 0x10000, 0x20, notExecutableReason)},
        GuardFailure{"PastTheFileBytesOfItsSegment",
                     "0x100f0 0x20 0\n",
                     {},
                     [](CodeOnly& t) { t.memsz_[codeSegment] = 0x200; },
                     {},
                     GuardLine("0x100f0 0x20", 0x100f0, 0x20, pastTheEndReason)},
        GuardFailure{"StartsWhereTheFileBytesEnd",
                     "0x10100 0x10 0\n",
                     {},
                     [](CodeOnly& t) { t.memsz_[codeSegment] = 0x200; },
                     {},
                     GuardLine("0x10100 0x10", 0x10100, 0x10, pastTheEndReason)},
        GuardFailure{"PastTheEndOfTheFile",
                     "0x90000010 0x20 0\n",
                     {},
                     {},
                     {},
                     GuardLine("0x90000010 0x20", 0x90000010, 0x20, pastTheEndReason)},
        GuardFailure{"LengthNearFourGiB",
                     "0x10000 0xFFFFFFFF 0\n",
                     {},
                     {},
                     {},
                     GuardLine("0x10000 0xFFFFFFFF", 0x10000, 0xFFFFFFFF, pastTheEndReason)},
        GuardFailure{"FirstFailureInListOrder",
                     "0x10000 0x10 0\n0x30000 0x10 0\ntable\n",
                     {"-elfSymbols"},
                     {},
                     {},
                     GuardLine("0x30000 0x10", 0x30000, 0x10, notExecutableReason)},
        GuardFailure{"FirstFailureInListOrderReversed",
                     "0x10000 0x10 0\ntable\n0x30000 0x10 0\n",
                     {"-elfSymbols"},
                     {},
                     {},
                     GuardLine("table", tableVaddr, 0x10, writableReason)}),
    [](const ::testing::TestParamInfo<GuardFailure>& info) { return info.param.name; });

// The guard comes after resolution and the -relativeto lookup: their failures come first,
// and it fails before any code is read (no dump of the entry before).
TEST_F(CodeOnly, ResolutionAndRelativeToFailuresComeFirst) {
    struct Case {
        const char* funcs;
        Args extra;
        std::string message;
        int status;
    };
    const Case cases[] = {
        {"table\nMissing\n", {}, "Could not find symbol \"Missing\" in the symbol file.\n", 7},
        {"table\nLocal\n",
         {},
         "Symbol \"Local\" is defined at more than one address in the executable's symbol "
         "table; name it by address.\n",
         7},
        {"table\n",
         {"-relativeto", "Missing"},
         "Could not find relative-to symbol \"Missing\" in the symbol file.\n",
         11},
        {"table\n",
         {"-relativeto", "Broken"},
         "Symbol \"Broken\" names a function descriptor whose code address lies in no executable "
         "segment.\n",
         6},
        {"Alpha\ntable\n",
         {"-verbose"},
         "Parsed 2 functions from \"funcs.txt\"\nParsed 10 symbols from \"game.elf\"\n" +
             GuardLine("table", tableVaddr, 0x10, writableReason),
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        WriteFile(dir_.File("funcs.txt"), c.funcs);
        ToolResult result = Run(With({"-elfSymbols", "-codeOnly"}, c.extra));
        EXPECT_EQ(result.out, versionLine + c.message);
        EXPECT_EQ(result.status, c.status);
        EXPECT_FALSE(FileExists(dir_.File("out.txt")));
    }
}

// Ranges the guard lets through give what the run without it gives, to the byte; without
// it, ranges of data are hashed as they always were.
TEST_F(CodeOnly, WithoutTheOptionNothingChanges) {
    memsz_[codeSegment] = 0x200;
    WriteSymbolExecutable();
    WriteFile(dir_.File("naive.sym"), SymText(true));
    WriteFile(dir_.File("last.txt"), "0x100f0 0x10 0\nGamma\n");  // ends where the bytes end

    const Args passing[] = {
        {"-sym", "game.sym", "-verbose"},
        {"-elfSymbols", "-relativeto", "Beta", "-verbose"},
        {"-elfSymbols", "-funcs", "last.txt"},
    };
    for (const Args& extra : passing) {
        SCOPED_TRACE(extra[1]);
        ToolResult plain = Run(extra);
        ASSERT_EQ(plain.status, 0) << plain.out;
        const std::string records = Output();
        ToolResult guarded = Run(With(extra, {"-codeOnly"}));
        EXPECT_EQ(guarded.out, plain.out);
        EXPECT_EQ(guarded.status, 0);
        EXPECT_EQ(Output(), records);
    }
    ASSERT_EQ(Run({"-elfSymbols", "-relativeto", "Beta", "-codeOnly"}).status, 0);
    EXPECT_EQ(Output(), ExpectedRecords(0x10040));

    // The descriptors and the data object, hashed as the list says.
    ToolResult naive = Run({"-sym", "naive.sym"});
    EXPECT_EQ(naive.out, std::string(versionLine) + "Generated CRCs for 3 functions.\n");
    EXPECT_EQ(naive.status, 0);
    EXPECT_EQ(Output(),
              RecordText(versionCode, 0x50000, 0x20, HashAt(0x50000, 0x20), 0) +
                  RecordText(versionCode, 0x50018, 0x30, HashAt(0x50018, 0x30), 5) +
                  RecordText(versionCode, 0x40010, 0x10, HashAt(0x40010, 0x10), 0xFFFFFFFF));
    WriteFile(dir_.File("funcs.txt"), "table\n");
    ToolResult data = Run({"-elfSymbols"});
    EXPECT_EQ(data.out, std::string(versionLine) + "Generated CRCs for 1 functions.\n");
    EXPECT_EQ(Output(), RecordText(versionCode, tableVaddr, 0x10, HashAt(tableVaddr, 0x10), 0));
}

}  // namespace
}  // namespace quorvex::testing
