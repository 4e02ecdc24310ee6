// The generation run end to end, through the binary: whole standard output, exit status
// and the bytes of the records file, for successful runs and for a failure at every step.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "GenerationInputs.h"

namespace quorvex::testing {
namespace {

// Both sources place Alpha and Beta at the same addresses with the same sizes, and the third
// function is given by address, so the records must not depend on which source was read.
TEST_F(Generation, SymbolsFromSymFileAndMapFileGiveTheSameRecords) {
    for (const char* source : {"-sym", "-map"}) {
        SCOPED_TRACE(source);
        // Adding 1 to the option skips its dash, so "-sym" yields "game.sym" and "-map" yields
        // "game.map".
        ToolResult result = Run({source, std::string("game.") + (source + 1)});
        EXPECT_EQ(result.out, std::string(versionLine) + "Generated CRCs for 3 functions.\n");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(Output(), ExpectedRecords());
    }
}

TEST_F(Generation, LittleEndianPs4ExecutableIsReadTheSameWay) {
    // Replaces the big-endian file from SetUp with one built from the same segments. The code
    // bytes stay as they are, so the expected records do too.
    WriteExecutable(ElfKind::Ps4, false);
    EXPECT_EQ(Run({"-sym", "game.sym"}).status, 5);  // -elf expects a PS3 executable
    // Run puts -elf in front of these arguments, so the file is named by both options and the
    // later -ps4elf has to decide how it is read.
    Args ps4{"-ps4elf", "game.elf", "-sym", "game.sym"};
    ToolResult result = Run(ps4);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(Output(), ExpectedRecords());
}

// The .sym file holds five symbols and the map three. The map replaces the earlier set instead of
// adding to it, hence the count of 3 beside the name of the .sym file.
TEST_F(Generation, VerboseRunPrintsCountsAndOneDumpPerFunction) {
    ToolResult result = Run({"-sym", "game.sym", "-map", "game.map", "-verbose"});
    // Each dump is headed by the entry's text as the list has it, so the third heading is "0x40010
    // 0x10" and not Gamma, the symbol at that address. Its flags of -1 appear as 0xFFFFFFFF in the
    // unsigned field.
    std::string expected =
        std::string(versionLine) +
        "Parsed 3 functions from \"funcs.txt\"\n"
        // both sources: the .sym file is named, the map's symbols counted
        "Parsed 3 symbols from \"game.sym\"\n" +
        "Alpha:\n" + DumpText({versionCode, 0x10000, 0x20, HashAt(0x10000, 0x20), 0}) + "Beta:\n" +
        DumpText({versionCode, 0x10040, 0x30, HashAt(0x10040, 0x30), 5}) + "0x40010 0x10:\n" +
        DumpText({versionCode, 0x40010, 0x10, HashAt(0x40010, 0x10), 0xFFFFFFFF}) +
        "Generated CRCs for 3 functions.\n";
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Output(), ExpectedRecords());
}

// Beta lies at 0x10040, so Alpha at 0x10000 gets -0x40, stored as 0xFFFFFFC0, Beta itself gets 0,
// and 0x40010 gets 0x2FFD0. The hashes are still taken at the absolute addresses, which the dump
// prints beside the offsets.
TEST_F(Generation, OffsetsRelativeToASymbolBeforeAndAfterIt) {
    ToolResult result = Run({"-sym", "game.sym", "-relativeto", "Beta", "-verbose"});
    std::uint64_t base = 0x10040;
    std::string expected =
        std::string(versionLine) + "Parsed 3 functions from \"funcs.txt\"\n" +
        "Parsed 5 symbols from \"game.sym\"\n" + "Alpha:\n" +
        RelativeDumpText({versionCode, 0xFFFFFFC0, 0x20, HashAt(0x10000, 0x20), 0},
                         "0000000000010000") +
        "Beta:\n" +
        RelativeDumpText({versionCode, 0, 0x30, HashAt(0x10040, 0x30), 5}, "0000000000010040") +
        "0x40010 0x10:\n" +
        RelativeDumpText({versionCode, 0x2FFD0, 0x10, HashAt(0x40010, 0x10), 0xFFFFFFFF},
                         "0000000000040010") +
        "Generated CRCs for 3 functions.\n";
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Output(), ExpectedRecords(base));
}

TEST_F(Generation, EmptyFunctionListWritesAnEmptyFile) {
    WriteFile(dir_.File("funcs.txt"), "# nothing to check yet\n\n   \n");
    // Old content tells a file written empty from one that was never opened.
    WriteFile(dir_.File("out.txt"), "old records");
    // No symbol source is needed here, because the list has no name to look up.
    ToolResult result = Run({});
    EXPECT_EQ(result.out, std::string(versionLine) + "Generated CRCs for 0 functions.\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Output(), "");

    // The relative-to symbol is still looked up, and without symbols it is missing.
    WriteFile(dir_.File("out.txt"), "old records");
    result = Run({"-relativeto", "Alpha"});
    EXPECT_EQ(result.out, std::string(versionLine) +
                              "Could not find relative-to symbol \"Alpha\" in the symbol file.\n");
    EXPECT_EQ(result.status, 11);
    EXPECT_EQ(Output(), "old records");
}

// Whether a function list name fails as unknown or as named without a symbol file depends on
// whether the sources held any symbol, not on whether they held one the list names; the map
// replaces what the .sym file held. -verbose keeps every symbol for its count and must end
// the same way.
TEST_F(Generation, NoSymbolFileFailureIsOnWhetherTheSourcesHeldASymbol) {
    // Alpha is in none of the "other" sources. They hold Other at Alpha's address, so a lookup by
    // address instead of by name would wrongly succeed.
    WriteFile(dir_.File("funcs.txt"), "Alpha\n");
    WriteFile(dir_.File("other.sym"), "00010000 T 00000020 Other\r\n");
    WriteFile(dir_.File("empty.sym"), "");
    // Holds a section line and no symbol line, so it parses without error and yields an empty set.
    WriteFile(dir_.File("nosymbols.map"),
              "Address  Size     Align Out     In      File    Symbol\n"
              "00010000 00000100    16 .text\n");
    WriteFile(dir_.File("other.map"),
              "Address  Size     Align Out     In      File    Symbol\n"
              "00010000 00000020     4                         Other\n");
    const std::string unknown = "Could not find symbol \"Alpha\" in the symbol file.\n";
    const std::string noSymbolFile =
        "Symbol \"Alpha\" referenced in function list file, but no symbol file was specified "
        "with -sym.\n";
    struct HeldCase {
        // The last element is a file name in each case, which the trace message relies on.
        Args sources;
        std::string verboseCount;  // the symbols line of -verbose
        std::string message;
    };
    // The fourth case has Alpha in game.sym, yet the map that follows leaves no symbols, so the
    // run must answer as if no symbol file was given. The fifth is the reverse: the map fills an
    // empty set, and the name becomes merely unknown.
    const std::vector<HeldCase> cases = {
        {{"-sym", "other.sym"}, "Parsed 1 symbols from \"other.sym\"\n", unknown},
        {{"-sym", "empty.sym"}, "Parsed 0 symbols from \"empty.sym\"\n", noSymbolFile},
        {{"-map", "other.map"}, "Parsed 1 symbols from \"other.map\"\n", unknown},
        {{"-sym", "game.sym", "-map", "nosymbols.map"},
         "Parsed 0 symbols from \"game.sym\"\n",
         noSymbolFile},
        {{"-sym", "empty.sym", "-map", "other.map"},
         "Parsed 1 symbols from \"empty.sym\"\n",
         unknown},
    };
    for (const HeldCase& c : cases) {
        for (bool verbose : {false, true}) {
            SCOPED_TRACE(c.sources.back() + (verbose ? " -verbose" : ""));
            // Restored for each run, so that every pass proves on its own that the failure left
            // the file untouched.
            WriteFile(dir_.File("out.txt"), "old records");
            Args args = c.sources;
            if (verbose) {
                args.push_back("-verbose");
            }
            ToolResult result = Run(args);
            EXPECT_EQ(
                result.out,
                std::string(versionLine) +
                    (verbose ? "Parsed 1 functions from \"funcs.txt\"\n" + c.verboseCount : "") +
                    c.message);
            // Both failures share this status, so the message alone tells them apart.
            EXPECT_EQ(result.status, 7);
            EXPECT_EQ(Output(), "old records");
        }
    }
}

// One failing run: what to change in the inputs, the extra arguments, and what the run
// must print (after the version code line when versionFirst is set) and end with.
struct FailureCase {
    // Also becomes the suffix of the generated test name, so it must be unique and made of
    // letters, digits and underscores.
    const char* name;
    const char* funcs;  // replaces the function list when not null
    // Appended after the standard arguments, where a repeated option overrides the earlier one:
    // "-sku 65536" wins over "-sku 3".
    Args extra;
    std::string message;
    int status;
    // False for statuses 1 to 3, which come up before the SKU and the version are both known to be
    // valid and the version code can be printed.
    bool versionFirst;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FailureCase& failure, std::ostream* out) {
    *out << failure.name;
}

// Inherits SetUp from Generation, so each case starts from a complete valid set of inputs in its
// own folder and breaks just what it names.
class GenerationFailure : public Generation, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(GenerationFailure, PrintsItsMessageAndLeavesTheOutputFileAlone) {
    const FailureCase& failure = GetParam();
    if (failure.funcs != nullptr) {
        WriteFile(dir_.File("funcs.txt"), failure.funcs);
    }
    // The first line is valid and the second has a tab where a blank belongs, so the parser has
    // already taken a symbol when it fails.
    WriteFile(dir_.File("bad.sym"), "00010000 T 00000020 Alpha\r\n00010040\tT 00000030 Beta\r\n");
    // The tag is in lower case with its number on the next line. The message that quotes 70000
    // shows that this form is read too, and that the range check is what fails.
    WriteFile(dir_.File("version70000.txt"), "[version_number]\n70000\n");
    MakeFolder(dir_.File("folder"));
    WriteFile(dir_.File("out.txt"), "[1,2,3,4,5],");
    ToolResult result = Run(failure.extra);
    EXPECT_EQ(result.out, (failure.versionFirst ? std::string(versionLine) : "") + failure.message);
    EXPECT_EQ(result.status, failure.status);
    EXPECT_EQ(Output(), "[1,2,3,4,5],");
    // The exact listing catches leftovers, such as a temporary file or a folder "none" created for
    // the output path.
    EXPECT_EQ(ListDir(dir_.Path()),
              (std::vector<std::string>{"bad.sym", "folder", "funcs.txt", "game.elf", "game.map",
                                        "game.sym", "out.txt", "version.txt", "version70000.txt"}));
}

// Cases follow the order of the steps, and some pin it: SkuAboveRange also names a missing version
// file, yet must report the SKU. For LengthNearFourGiB, 0x10000 + 0xFFFFFFF0 is 0x10000FFF0, which
// would wrap to 0xFFF0 in 32 bits. Offsets must fit a signed 32-bit value: 0x90000000 is above
// 0x7FFFFFFF, and Alpha relative to High is 0x10000 - 0x90000000, printed in 64 bits as
// 0xffffffff70010000. "Alphas" and "alpha" show that names match whole and by case.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, GenerationFailure,
    ::testing::Values(
        FailureCase{"SkuAboveRange",
                    nullptr,
                    {"-sku", "65536", "-version", "missing.txt"},
                    "Invalid SKU, 65536. SKU must be 0..65535\n",
                    1,
                    false},
        FailureCase{"VersionFileMissing",
                    nullptr,
                    {"-version", "missing.txt"},
                    "Failed to open file 'missing.txt'\n",
                    2,
                    false},
        FailureCase{"VersionOutOfRange",
                    nullptr,
                    {"-version", "version70000.txt"},
                    "Invalid game version, 70000. Version must be 0..65535\n",
                    3,
                    false},
        FailureCase{"FunctionListMissing",
                    nullptr,
                    {"-funcs", "missing.txt"},
                    "Failed to open file 'missing.txt'\n",
                    4,
                    true},
        FailureCase{"ExecutableMissing",
                    nullptr,
                    {"-elf", "missing.elf"},
                    "Failed to open file 'missing.elf'\n",
                    5,
                    true},
        FailureCase{"ExecutableIsAFolder",
                    nullptr,
                    {"-elf", "folder"},
                    "Failed to open file 'folder'\n",
                    5,
                    true},
        FailureCase{"ExecutableOfTheOtherConsole",
                    nullptr,
                    {"-ps4elf", "game.elf"},
                    "'game.elf' is not a PS4 ELF file (Invalid OS ABI).\n",
                    5,
                    true},
        FailureCase{"ExecutableIsText",
                    nullptr,
                    {"-elf", "funcs.txt"},
                    "'funcs.txt' is not a valid ELF file (Invalid ident).\n",
                    5,
                    true},
        FailureCase{"SymFileBroken",
                    nullptr,
                    {"-sym", "bad.sym", "-map", "game.map"},
                    "Failed to parse symbol file 'bad.sym' - is it a valid PS3 .sym file?\n",
                    6,
                    true},
        FailureCase{"MapFileMissing",
                    nullptr,
                    {"-map", "missing.map"},
                    "Failed to open file 'missing.map'\n",
                    6,
                    true},
        FailureCase{"SymbolWithoutSymbolFile",
                    nullptr,
                    {},
                    "Symbol \"Alpha\" referenced in function list file, but no symbol file was "
                    "specified with -sym.\n",
                    7,
                    true},
        FailureCase{"UnknownSymbol",
                    "Alpha\nAlphas\n",
                    {"-sym", "game.sym"},
                    "Could not find symbol \"Alphas\" in the symbol file.\n",
                    7,
                    true},
        FailureCase{"SymbolOfSizeZero",
                    "Empty\n",
                    {"-sym", "game.sym"},
                    "Symbol \"Empty\" has a length of 0.\n",
                    7,
                    true},
        FailureCase{"AddressInNoSegment",
                    "0x30000 0x10 0\n",
                    {},
                    "Could not find appropriate elf section for symbol \"0x30000 0x10\".\n",
                    8,
                    true},
        FailureCase{"CodeRunsPastTheEndOfTheFile",
                    "0x90000010 0x20 0\n",
                    {},
                    "Could not read from elf file for symbol \"0x90000010 0x20\".\n",
                    8,
                    true},
        FailureCase{"LengthNearFourGiB",
                    "0x10000 0xFFFFFFF0 0\n",
                    {},
                    "Could not read from elf file for symbol \"0x10000 0xFFFFFFF0\".\n",
                    8,
                    true},
        FailureCase{"OffsetTooLarge",
                    "0x90000000 0x10 0\n",
                    {},
                    "Symbol \"0x90000000 0x10\" has a relative offset of 0x90000000 after "
                    "relative offset applied, which is too large.\n",
                    8,
                    true},
        FailureCase{"NegativeOffsetTooLarge",
                    "Alpha\n",
                    {"-sym", "game.sym", "-relativeto", "High"},
                    "Symbol \"Alpha\" has a relative offset of 0xffffffff70010000 after "
                    "relative offset applied, which is too large.\n",
                    8,
                    true},
        FailureCase{"OutputInMissingFolder",
                    nullptr,
                    {"-sym", "game.sym", "-out", "none/out.txt"},
                    "Failed to open output file 'none/out.txt'\n",
                    10,
                    true},
        FailureCase{"OutputIsAFolder",
                    nullptr,
                    {"-sym", "game.sym", "-out", "folder"},
                    "Failed to open output file 'folder'\n",
                    10,
                    true},
        FailureCase{"RelativeToSymbolMissing",
                    nullptr,
                    {"-sym", "game.sym", "-relativeto", "alpha"},
                    "Could not find relative-to symbol \"alpha\" in the symbol file.\n",
                    11,
                    true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

#ifndef _WIN32
// The device /dev/full can be opened but refuses every write for lack of space, which separates a
// write failure from an open failure. Both end with status 10, so the message makes the
// difference.
TEST_F(Generation, WriteFailureOnTheOutputIsReported) {
    // Runs unprivileged (the inputs made readable for it), so that a faulty build cannot
    // replace the device with a file.
    Args command{ToolBinary(), "-elf",      "game.elf", "-sym",        "game.sym",
                 "-funcs",     "funcs.txt", "-version", "version.txt", "-sku",
                 "3",          "-out",      "/dev/full"};
    // The skip must come before the command is run, so that it never runs with more rights than
    // intended.
    if (!RunUnprivileged(command, dir_.Path())) {
        GTEST_SKIP() << unprivilegedSkip;
    }
    ToolResult result = RunCommand(command, dir_.Path());
    EXPECT_EQ(result.out, std::string(versionLine) + "Failed to write output file '/dev/full'\n");
    EXPECT_EQ(result.status, 10);
    // Run makes this check itself, but the command is started directly here because Run would name
    // out.txt as the output.
    EXPECT_EQ(result.err, "");
}
#endif

// The last function's dump must stand directly before the open failure, which shows that the
// output is not opened until the whole list has been processed.
TEST_F(Generation, OutputFailureComesAfterEveryFunctionWasHashed) {
    ToolResult result = Run({"-sym", "game.sym", "-verbose", "-out", "none/out.txt"});
    EXPECT_EQ(result.status, 10);
    std::string tail = "0x40010 0x10:\n" +
                       DumpText({versionCode, 0x40010, 0x10, HashAt(0x40010, 0x10), 0xFFFFFFFF}) +
                       "Failed to open output file 'none/out.txt'\n";
    // Has to stop the test when the output is too short, because the unsigned subtraction below
    // would wrap and substr would throw.
    ASSERT_GE(result.out.size(), tail.size());
    EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail);
}

TEST_F(Generation, FailureAtTheThirdFunctionFollowsTheDumpsOfTheFirstTwo) {
    // The address 0x50000 lies between the segments at 0x40000 and 0x90000000, inside neither,
    // while the two functions before it are valid.
    WriteFile(dir_.File("funcs.txt"), "Alpha\nBeta 5\n0x50000 0x10 0\n");
    ToolResult result = Run({"-sym", "game.sym", "-verbose"});
    std::string expected = std::string(versionLine) + "Parsed 3 functions from \"funcs.txt\"\n" +
                           "Parsed 5 symbols from \"game.sym\"\n" + "Alpha:\n" +
                           DumpText({versionCode, 0x10000, 0x20, HashAt(0x10000, 0x20), 0}) +
                           "Beta:\n" +
                           DumpText({versionCode, 0x10040, 0x30, HashAt(0x10040, 0x30), 5}) +
                           "Could not find appropriate elf section for symbol \"0x50000 0x10\".\n";
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.status, 8);
    // SetUp creates no out.txt, so its absence shows that records of the first two functions were
    // not written out as a partial result.
    EXPECT_FALSE(FileExists(dir_.File("out.txt")));
}

TEST_F(Generation, SuccessfulRunReplacesTheWholeOutputFile) {
    // Three records take at most 186 bytes, 62 each with five numbers of up to 11 characters.
    // Writing over the old 10000 bytes without truncating would leave a tail of x.
    WriteFile(dir_.File("out.txt"), std::string(10000, 'x'));
#ifndef _WIN32
    // Set explicitly so that the umask has no say. Output that replaces the file by a new one
    // would have to carry this mode over.
    chmod(dir_.File("out.txt").c_str(), 0640);
#endif
    // Nothing below means anything after a failed run, so this ends the test.
    ASSERT_EQ(Run({"-sym", "game.sym"}).status, 0);
    EXPECT_EQ(Output(), ExpectedRecords());
#ifndef _WIN32
    struct stat info;
    ASSERT_EQ(stat(dir_.File("out.txt").c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions with the set-ID and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
#endif
}

TEST_F(Generation, CodeBeyondFourGiBInASparseExecutable) {
    // The low 32 bits of this offset are 0x3000, where the segment at 0x90000000 has its bytes. An
    // offset cut to 32 bits would therefore read other data, made from seed 4 instead of 3, and
    // the hash would differ.
    constexpr std::uint64_t farOffset = 0x100000000ull + 0x3000;
    segments_.push_back({0x80000, farOffset, PatternBytes(0x40, 3)});
    // SetUp wrote the executable before this segment was added, so it has to be written again.
    // HashAt reads the same vector and sees the new segment at once.
    WriteExecutable();
    ASSERT_GT(std::filesystem::file_size(PathOf(dir_.File("game.elf"))), farOffset);
    // The file spans more than 4 GiB but may occupy less than 1 MiB on disk, because the gap
    // before the far segment is left as a hole.
    ASSERT_LT(AllocatedBytes(dir_.File("game.elf")), 1u << 20)
        << "the test executable should be sparse";
    // The range 0x80008 to 0x80038 lies inside the segment's 0x40 bytes and starts 8 bytes in, so
    // the distance from the segment start must be added to the far offset.
    WriteFile(dir_.File("funcs.txt"), "0x80008 0x30 9\n");
    ToolResult result = Run({});
    EXPECT_EQ(result.out, std::string(versionLine) + "Generated CRCs for 1 functions.\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Output(), RecordText(versionCode, 0x80008, 0x30, HashAt(0x80008, 0x30), 9));
}

TEST_F(Generation, FileHashEqualsTheHashOfAFunctionWithTheSameBytes) {
    // Offset 0x40 in the segment at 0x10000 is address 0x10040, so these 0x30 bytes are exactly
    // Beta's code.
    WriteFile(dir_.File("code.bin"), segments_[0].bytes.substr(0x40, 0x30));
    // Calls RunTool directly, since Run would add the arguments of a generation run.
    ToolResult hash = RunTool({"-crc", "code.bin"}, dir_.Path());
    char expected[64];
    std::snprintf(expected, sizeof expected, "CRC for \"code.bin\" is:\n0x%08x\n",
                  HashAt(0x10040, 0x30));
    EXPECT_EQ(hash.out, expected);
}

}  // namespace
}  // namespace quorvex::testing
