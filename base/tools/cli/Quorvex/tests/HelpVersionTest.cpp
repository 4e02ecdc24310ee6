// --help and its other spellings, and --version, through the built binary: both act the
// moment they are met, like -crc, and never touch a file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures/TestText.h"
#include "fixtures/ToolRunner.h"
#include "records/CheckRecord.h"
#include "records/CodeHash.h"
#include "records/SettingsFingerprint.h"

namespace quorvex::testing {
namespace {

using Args = std::vector<std::string>;

std::string HelpText() {
    return RunTool({"--help"}).out;
}

// Every spelling and letter case prints the same help, which starts with the usage banner
// byte for byte, and ends with 0.
TEST(Help, EverySpellingPrintsBannerThenOptionsAndEndsWithZero) {
    const std::string help = HelpText();
    ASSERT_EQ(help.compare(0, std::string(usageBanner).size(), usageBanner), 0) << help;
    EXPECT_GT(help.size(), std::string(usageBanner).size());
    for (const char* spelling : {"--help", "-help", "-h", "-?", "--HELP", "-Help", "-H"}) {
        ScratchDir scratch;
        ToolResult result = RunTool({spelling}, scratch.Path());
        EXPECT_EQ(result.out, help) << spelling;
        EXPECT_EQ(result.err, "") << spelling;
        EXPECT_EQ(result.status, 0) << spelling;
        EXPECT_TRUE(ListDir(scratch.Path()).empty()) << spelling;
    }
}

// One row per option: the name at the start of the row, then its parameters; each row's
// parameters are the ones the option really consumes (checked by running the option with
// one argument fewer, which must then be reported as lacking its parameters).
TEST(Help, ListsEveryOptionWithTheParametersItTakes) {
    const std::string help = HelpText();
    struct Row {
        const char* name;
        std::vector<const char*> parameters;
    };
    const Row rows[] = {
        {"-elf", {"FILE"}},
        {"-ps3elf", {"FILE"}},
        {"-ps4elf", {"FILE"}},
        {"-sym", {"FILE"}},
        {"-map", {"FILE"}},
        {"-elfSymbols", {}},
        {"-relativeto", {"SYMBOL"}},
        {"-codeOnly", {}},
        {"-out", {"FILE"}},
        {"-funcs", {"FILE"}},
        {"-version", {"FILE"}},
        {"-sku", {"SKU"}},
        {"-alsoSku", {"SKU", "FILE"}},
        {"-verbose", {}},
        {"-dummyCRCs", {"VERSION", "COUNT"}},
        {"-addrRange", {"MIN", "MAX"}},
        {"-noActionFlags", {}},
        {"-seed", {"N"}},
        {"-customcheck", {"TYPE", "VERSION", "SKU", "ADDRESS", "LENGTH", "HASH", "FLAGS"}},
        {"-crc", {"FILE"}},
        {"-decode", {"FILE"}},
        {"-inspect", {"FILE"}},
        {"-verify", {"FILE"}},
        {"-junit", {"FILE"}},
        {"-json", {"FILE"}},
        {"--help", {}},
        {"-help", {}},
        {"-h", {}},
        {"-?", {}},
        {"--version", {}},
        {"--generate", {"KIND"}},
    };
    for (const Row& row : rows) {
        std::string start = std::string("\n  ") + row.name;
        for (const char* parameter : row.parameters) {
            start += std::string(" ") + parameter;
        }
        EXPECT_TRUE(help.find(start + " ") != std::string::npos ||
                    help.find(start + "\n") != std::string::npos)
            << row.name;
        if (!row.parameters.empty()) {
            Args shortOne(row.parameters.size() - 1, "0x100");
            shortOne.insert(shortOne.begin(), row.name);
            EXPECT_EQ(RunTool(shortOne).out.substr(0, UnknownOptionLine(row.name).size()),
                      UnknownOptionLine(row.name))
                << row.name;
        }
    }
    EXPECT_NE(help.find("man quorvex"), std::string::npos);
    EXPECT_NE(help.find("README.md"), std::string::npos);
    EXPECT_EQ(help.back(), '\n');
}

// The help ends with what each run needs, made from the run table and wrapped at 88
// columns, and where the whole manual is.
TEST(Help, EndsWithWhatEachRunNeeds) {
    const std::string ending =
        "\nA generation run needs -elf or -ps4elf, -funcs, -version, -sku and -out; a dummy run\n"
        "needs -dummyCRCs and -out; a verify run needs -verify, -elf or -ps4elf, -version and\n"
        "-sku, takes -funcs, -sym, -elfSymbols, -map, -relativeto and -codeOnly as the generation\n"
        "run does, and writes its reports with -junit and -json.\n"
        "The whole manual: man quorvex, and README.md.\n";
    const std::string help = HelpText();
    ASSERT_GE(help.size(), ending.size());
    EXPECT_EQ(help.substr(help.size() - ending.size()), ending);
}

std::string VersionText() {
    return "quorvex " QUORVEX_VERSION "\nsettings " + HexDigits(BuildSettingsFingerprint(), 8) +
           "\n";
}

TEST(Version, PrintsVersionAndSettingsFingerprintAndEndsWithZero) {
    for (const char* spelling : {"--version", "--VERSION"}) {
        ScratchDir scratch;
        ToolResult result = RunTool({spelling}, scratch.Path());
        EXPECT_EQ(result.out, VersionText()) << spelling;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(ListDir(scratch.Path()).empty());
    }
}

// The fingerprint is the code hash of the seed's and the mask's bytes, least significant
// first: -crc of a file holding those eight bytes prints the same digits, and neither
// setting shows in the output.
TEST(Version, FingerprintIsTheCodeHashOfTheSettingsBytes) {
    ScratchDir scratch;
    std::string bytes;
    for (std::uint32_t value : {HashSeed, ObfuscationMask}) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>((value >> shift) & 0xFF);
        }
    }
    WriteFile(scratch.File("settings"), bytes);
    ToolResult crc = RunTool({"-crc", "settings"}, scratch.Path());
    std::string version = RunTool({"--version"}).out;
    ASSERT_EQ(crc.out.substr(0, 23), "CRC for \"settings\" is:\n");
    EXPECT_EQ(version.substr(version.find("settings ")), "settings " + crc.out.substr(25));
    for (std::uint32_t secret : {HashSeed, ObfuscationMask}) {
        EXPECT_EQ(version.find(HexDigits(secret, 8)), std::string::npos);
    }
}

// A change of either setting, in any one bit, changes the fingerprint, and the two
// settings are not interchangeable.
TEST(Version, FingerprintTellsSettingsApart) {
    const std::uint32_t seed = 0x481F9A91;
    const std::uint32_t mask = 0x36EF9F39;
    const std::uint32_t base = ComputeSettingsFingerprint(seed, mask);
    for (int bit = 0; bit < 32; ++bit) {
        EXPECT_NE(ComputeSettingsFingerprint(seed ^ (1u << bit), mask), base) << bit;
        EXPECT_NE(ComputeSettingsFingerprint(seed, mask ^ (1u << bit)), base) << bit;
    }
    EXPECT_NE(ComputeSettingsFingerprint(mask, seed), base);
}

// Both act at once: arguments before them have been read (and reported), later ones are
// not looked at.
struct OrderCase {
    const char* name;
    Args args;
    std::string before;  // what is printed before the help or version text
    bool help;           // the help text, else the version text
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class HelpVersionOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(HelpVersionOrder, ActAtOnce) {
    ScratchDir scratch;
    ToolResult result = RunTool(GetParam().args, scratch.Path());
    EXPECT_EQ(result.out, GetParam().before + (GetParam().help ? HelpText() : VersionText()));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(ListDir(scratch.Path()).empty());
}

const OrderCase orderCases[] = {
    {"LaterArgumentsNotLookedAt", {"--help", "-bogus", "-crc", "x", "-out", "r"}, "", true},
    {"EarlierArgumentsReported", {"-bogus", "-h"}, UnknownOptionLine("-bogus"), true},
    {"AfterAWholeRunsOptions",
     {"-elf", "e", "-funcs", "f", "-version", "v", "-sku", "1", "-out", "r", "-?"},
     "",
     true},
    {"DummyRunNotStarted", {"-dummyCRCs", "1", "1", "-out", "r", "-help"}, "", true},
    {"HelpFirst", {"--help", "--version"}, "", true},
    {"VersionFirst", {"--version", "--help"}, "", false},
    {"VersionAfterUnknown",
     {"-relativto", "--version", "-out"},
     UnknownOptionLine("-relativto"),
     false},
};

INSTANTIATE_TEST_SUITE_P(, HelpVersionOrder, ::testing::ValuesIn(orderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An option that takes a value takes the next argument whatever it looks like, so there
// --help and -h are values, not help: -version names a version file "--help", and -out an
// output file "-h" that the dummy run writes.
TEST(Help, AsTheValueOfAnOptionIsThatValue) {
    ScratchDir scratch;
    ToolResult missingOut = RunTool({"-version", "--help"}, scratch.Path());
    EXPECT_EQ(missingOut.out, std::string("Missing output filename\n") + usageBanner);
    EXPECT_EQ(missingOut.status, exitStatusOfMinusOne);

    ToolResult dummy = RunTool({"-out", "-h", "-dummyCRCs", "1", "0"}, scratch.Path());
    EXPECT_EQ(dummy.out,
              "Generating 0 dummy CRCs using version number 1\n"
              "Game version 1, SKU ID 0 = version code 0x00000001\n"
              "Generated dummy CRCs for 0 functions.\n");
    EXPECT_EQ(dummy.status, 0);
    EXPECT_EQ(ListDir(scratch.Path()), std::vector<std::string>{"-h"});
}

}  // namespace
}  // namespace quorvex::testing
