// The command line through the built binary: how options are matched and consumed, the
// errors that end with the usage banner, and the first decisions of the two runs.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fixtures/ToolRunner.h"

namespace quorvex::testing {
namespace {

using Args = std::vector<std::string>;
using Names = std::vector<std::string>;

std::string Refused(const std::string& message) {
    return message + usageBanner;
}

const std::string missingOut = "Missing output filename\n";
const std::string missingElf = "Missing elf filename\n";
const std::string missingFuncs = "Missing functions filename\n";
const std::string missingVersion = "Missing version filename\n";
const std::string missingSku = "Missing SKU identifier\n";
#ifdef _WIN32
// The dotted capital I, U+0130. Windows hands a program its arguments in UTF-16, which the
// tool reads as UTF-8, so the letter is typed in UTF-8 there.
const std::string dottedCapitalI = "\xC4\xB0";
#else
// The dotted capital I of Latin-5, one byte, as a POSIX command line carries any byte.
const std::string dottedCapitalI = "\xDD";
#endif
const std::string notHex = "Invalid address range - not a hex number\n";
const std::string badRange =
    "Invalid address range - Min must be < max, and range must be >= 256 bytes\n";

// One run of the tool in a fresh working folder, with what it printed and left behind.
struct Outcome {
    ToolResult result;
    Names files;
};

Outcome RunIn(const ScratchDir& scratch, const Args& args) {
    Outcome outcome{RunTool(args, scratch.Path()), {}};
    outcome.files = ListDir(scratch.Path());
    return outcome;
}

// ---------------------------------------------------------------------------------------
// Command-line errors: the message (after any unknown-option lines), the banner, -1, and
// not one file created in the working folder, although every path named is relative to it.

struct ErrorCase {
    const char* name;
    Args args;
    std::string out;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandLineErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CommandLineErrors, PrintMessageAndBannerAndCreateNothing) {
    ScratchDir scratch;
    Outcome outcome = RunIn(scratch, GetParam().args);
    EXPECT_EQ(outcome.result.out, GetParam().out);
    EXPECT_EQ(outcome.result.err, "");
    EXPECT_EQ(outcome.result.status, exitStatusOfMinusOne);
    EXPECT_EQ(outcome.files, Names{});
}

const Args allButOut = {"-elf", "e", "-funcs", "f", "-version", "v", "-sku", "1"};

const ErrorCase errorCases[] = {
    // The output file is tested first, for both runs.
    {"NoArguments", {}, Refused(missingOut)},
    {"OutAbsent", allButOut, Refused(missingOut)},
    {"OutAsLastArgument", With(allButOut, {"-out"}),
     UnknownOptionLine("-out") + Refused(missingOut)},
    {"OutEmpty", With({"-out", ""}, allButOut), Refused(missingOut)},
    {"LaterEmptyOutReplacesEarlierOne", With({"-out", "o", "-out", ""}, allButOut),
     Refused(missingOut)},
    {"DummyRunNeedsOutToo", {"-dummyCRCs", "1", "1"}, Refused(missingOut)},

    // Then the generation run's inputs, in the order elf, functions, version, SKU.
    {"ElfBeforeTheRest", {"-out", "o"}, Refused(missingElf)},
    {"ElfAbsent", With({"-out", "o"}, {"-funcs", "f", "-version", "v", "-sku", "1"}),
     Refused(missingElf)},
    {"ElfEmpty",
     {"-out", "o", "-elf", "", "-funcs", "f", "-version", "v", "-sku", "1"},
     Refused(missingElf)},
    {"FunctionsBeforeVersionAndSku", {"-out", "o", "-ps4elf", "e"}, Refused(missingFuncs)},
    {"FunctionsAbsent",
     {"-out", "o", "-elf", "e", "-version", "v", "-sku", "1"},
     Refused(missingFuncs)},
    {"VersionBeforeSku", {"-out", "o", "-ps3elf", "e", "-funcs", "f"}, Refused(missingVersion)},
    {"VersionEmpty",
     {"-out", "o", "-elf", "e", "-funcs", "f", "-version", "", "-sku", "1"},
     Refused(missingVersion)},
    {"SkuAbsent", {"-out", "o", "-elf", "e", "-funcs", "f", "-version", "v"}, Refused(missingSku)},
    {"SkuAsLastArgument",
     {"-out", "o", "-elf", "e", "-funcs", "f", "-version", "v", "-sku"},
     UnknownOptionLine("-sku") + Refused(missingSku)},

    // -addrRange: a bad bound ends parsing at once, so nothing after it is examined (no
    // unknown-option line for the stray word, no test of the missing files).
    {"AddrRangeBadFirstBound",
     {"early", "-addrRange", "0x1g", "0x2000", "-out", "o", "late"},
     UnknownOptionLine("early") + Refused(notHex)},
    {"AddrRangeUpperCaseXIsNoPrefix", {"-addrRange", "0X10", "0x200"}, Refused(notHex)},
    {"AddrRangeBadSecondBound",
     {"-out", "o", "-addrRange", "0x1000", "12g", "late"},
     Refused(notHex)},
    {"AddrRangeBoundEndedByTab", {"-addrRange", "0", "100\t"}, Refused(notHex)},
    {"AddrRangeSeventeenDigits", {"-addrRange", "00000000000000001", "0"}, Refused(notHex)},
    {"AddrRangeWithOneBoundAtTheEnd",
     {"-out", "o", "-addrRange", "0x10"},
     UnknownOptionLine("-addrRange") + UnknownOptionLine("0x10") + Refused(missingElf)},
    // Without -dummyCRCs the bounds are read but never tested as a range.
    {"AddrRangeUnusedWithoutDummyRun",
     {"-out", "o", "-addrRange", "200", "100"},
     Refused(missingElf)},
    {"DummyRangeOneByteTooNarrow",
     {"-out", "o", "-dummyCRCs", "1", "1", "-addrRange", "0x1000", "0x10ff"},
     Refused(badRange)},
    {"DummyRangeEqualBounds",
     {"-out", "o", "-dummyCRCs", "1", "1", "-addrRange", "ff", "ff"},
     Refused(badRange)},
    {"DummyRangeMinAboveMax",
     {"-out", "o", "-dummyCRCs", "1", "1", "-addrRange", "0x2000", "0x1000"},
     Refused(badRange)},

    // Names are whole arguments, matched without regard to the case of ASCII letters only.
    {"NamesInAnyAsciiCase",
     {"-OUT", "o", "-Elf", "e", "-FUNCS", "f", "-VerSion", "v"},
     Refused(missingSku)},
    {"NamesMatchWholeArguments",
     {"-ou", "o", "-outfile", "o", "-elf=e"},
     UnknownOptionLine("-ou") + UnknownOptionLine("o") + UnknownOptionLine("-outfile") +
         UnknownOptionLine("o") + UnknownOptionLine("-elf=e") + Refused(missingOut)},
    // U+017F folds to s and the dotted capital I to i only under a locale.
    {"NonAsciiLetterNeverFolds",
     {"-out", "o", "-elf", "e", "-funcs", "f", "-vers" + dottedCapitalI + "on", "v", "-\xC5\xBFku",
      "1"},
     UnknownOptionLine("-vers" + dottedCapitalI + "on") + UnknownOptionLine("v") +
         UnknownOptionLine("-\xC5\xBFku") + UnknownOptionLine("1") + Refused(missingVersion)},

    // A parameter is consumed whatever its text, and never examined as an option.
    {"OutTakesOptionLookingName", {"-out", "-verbose"}, Refused(missingElf)},
    {"ParametersNeverExamined",
     {"-elf", "-out", "-funcs", "-sku", "-version", "-crc"},
     Refused(missingOut)},

    // Unknown words and options short of parameters are reported and parsing goes on with
    // the very next argument.
    {"StrayWords",
     {"first", "-out", "o", "", "last"},
     UnknownOptionLine("first") + UnknownOptionLine("") + UnknownOptionLine("last") +
         Refused(missingElf)},
    {"DummyCrcsWithOneNumberAtTheEnd",
     {"-out", "o", "-dummyCRCs", "5"},
     UnknownOptionLine("-dummyCRCs") + UnknownOptionLine("5") + Refused(missingElf)},
    {"CustomCheckWithSixArguments",
     {"-customcheck", "-out", "o", "-elf", "e", "stray", "-funcs"},
     UnknownOptionLine("-customcheck") + UnknownOptionLine("stray") + UnknownOptionLine("-funcs") +
         Refused(missingFuncs)},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, CommandLineErrors, ::testing::ValuesIn(errorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The dummy run up to its version step: a version outside 0..65535 ends it with 3 before
// any file is written, which makes its decimal parameters visible in the two lines.

struct DummyCase {
    const char* name;
    Args args;
    std::string out;
};

void PrintTo(const DummyCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandLineDummyVersion : public ::testing::TestWithParam<DummyCase> {};

TEST_P(CommandLineDummyVersion, StopsAtTheVersionStepWithoutOutput) {
    ScratchDir scratch;
    Outcome outcome = RunIn(scratch, GetParam().args);
    EXPECT_EQ(outcome.result.out, GetParam().out);
    EXPECT_EQ(outcome.result.err, "");
    EXPECT_EQ(outcome.result.status, 3);
    EXPECT_EQ(outcome.files, Names{});
}

std::string Dummy(const std::string& count, const std::string& version) {
    return "Generating " + count + " dummy CRCs using version number " + version + "\n" +
           "Invalid game version, " + version + ". Version must be 0..65535\n";
}

const DummyCase dummyCases[] = {
    {"MixedCaseNames", {"-DummyCrcs", "70000", "10", "-Out", "o"}, Dummy("10", "70000")},
    {"ParametersReadLikeAtoi",
     {"-dummycrcs", " \t-5x", "+7 apples", "-out", "o"},
     Dummy("7", "-5")},
    // A count saturated below zero is refused before this step (see the dummy run's tests).
    {"ParametersSaturate",
     {"-dummyCRCs", "-99999999999", "4294967296", "-out", "o"},
     Dummy("2147483647", "-2147483648")},
    {"LaterDummyCrcsReplaces",
     {"-dummyCRCs", "1", "1", "-dummyCRCs", "65536", "2", "-out", "o"},
     Dummy("2", "65536")},
    // 0x1000 to 0x1100 is exactly 256 bytes wide, so the range passes.
    {"RangeOfExactly256Bytes",
     {"-out", "o", "-dummyCRCs", "70000", "1", "-addrRange", "0x1000", "1100"},
     Dummy("1", "70000")},
    {"ZeroRangeMeansNone",
     {"-out", "o", "-addrRange", "0", "0x", "-dummyCRCs", "-1", "0"},
     Dummy("0", "-1")},
    {"GenerationInputsIgnored",
     {"-elf", "e", "-funcs", "f", "-version", "v", "-dummyCRCs", "65536", "3", "-out", "o"},
     Dummy("3", "65536")},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, CommandLineDummyVersion, ::testing::ValuesIn(dummyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The SKU: read like atoi, present even when it is no number, and range-tested by the
// generation run before the version file is opened. The version file is missing, so an
// SKU that passes ends with status 2 and the loader's message instead.

struct SkuCase {
    const char* name;
    Args skuArgs;
    std::string out;
    int status;
};

void PrintTo(const SkuCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandLineSku : public ::testing::TestWithParam<SkuCase> {};

TEST_P(CommandLineSku, IsTestedBeforeTheVersionFile) {
    ScratchDir scratch;
    Outcome outcome =
        RunIn(scratch,
              With({"-out", "o", "-elf", "e", "-funcs", "f", "-version", "v"}, GetParam().skuArgs));
    EXPECT_EQ(outcome.result.out, GetParam().out);
    EXPECT_EQ(outcome.result.err, "");
    EXPECT_EQ(outcome.result.status, GetParam().status);
    EXPECT_EQ(outcome.files, Names{});
}

std::string InvalidSku(const std::string& sku) {
    return "Invalid SKU, " + sku + ". SKU must be 0..65535\n";
}

const std::string versionMissing = "Failed to open file 'v'\n";

const SkuCase skuCases[] = {
    {"AboveRange", {"-sku", "65536"}, InvalidSku("65536"), 1},
    {"Negative", {"-sku", "-1"}, InvalidSku("-1"), 1},
    {"LeadingBlanksSignAndTrailingText", {"-sku", " \n+70000th"}, InvalidSku("70000"), 1},
    {"SaturatesInsteadOfWrapping", {"-sku", "4294967296"}, InvalidSku("2147483647"), 1},
    {"SaturatesBelow", {"-sku", "-99999999999"}, InvalidSku("-2147483648"), 1},
    {"LastSkuCounts", {"-sku", "5", "-SKU", "70000"}, InvalidSku("70000"), 1},
    {"TopOfRange", {"-sku", "65535"}, versionMissing, 2},
    {"Zero", {"-sku", "0"}, versionMissing, 2},
    {"NoDigitsReadsZeroAndIsPresent", {"-sku", "abc"}, versionMissing, 2},
    {"EmptyReadsZeroAndIsPresent", {"-sku", ""}, versionMissing, 2},
    {"LaterValidSkuReplacesInvalid", {"-sku", "-1", "-sku", "7"}, versionMissing, 2},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, CommandLineSku, ::testing::ValuesIn(skuCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// -out followed by the text -verbose names the output file "-verbose" and leaves verbose
// mode off: the run that stops at a missing ELF file shows no functions line, while the
// real option prints one. Neither run gets as far as the output file.

TEST(CommandLine, OptionLookingOutputNameLeavesVerboseOff) {
    struct Case {
        Args leading;
        std::string functionsLine;
    };
    const Case cases[] = {
        {{"-out", "-verbose"}, ""},
        {{"-verbose", "-out", "o"}, "Parsed 0 functions from \"f\"\n"},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        WriteFile(scratch.File("v"), "[VERSION_NUMBER] 7\n");
        WriteFile(scratch.File("f"), "");
        Outcome outcome = RunIn(scratch, With(c.leading, {"-elf", "none.elf", "-funcs", "f",
                                                          "-version", "v", "-sku", "1"}));
        EXPECT_EQ(outcome.result.out, "Game version 7, SKU ID 1 = version code 0x00010007\n" +
                                          c.functionsLine + "Failed to open file 'none.elf'\n")
            << c.leading[0];
        EXPECT_EQ(outcome.result.err, "");
        EXPECT_EQ(outcome.result.status, 5);
        EXPECT_EQ(outcome.files, (Names{"f", "v"}));
    }
}

}  // namespace
}  // namespace quorvex::testing
