#include "driver/CommandLine.h"

#include <cstdio>

#include "driver/ExitStatus.h"
#include "platform/Platform.h"
#include "platform/StandardStreams.h"
#include "readers/HexField.h"
#include "records/SettingsFingerprint.h"
#include "runs/CustomCheck.h"
#include "runs/DummyRecords.h"
#include "runs/FileHash.h"
#include "runs/GenerationRun.h"
#include "runs/Options.h"
#include "runs/RecordsFile.h"
#include "runs/VerifyRun.h"

namespace quorvex {
namespace {

enum class OptionId {
    Elf,
    Ps3Elf,
    Ps4Elf,
    Sym,
    Map,
    RelativeTo,
    Out,
    Funcs,
    Version,
    Sku,
    Verbose,
    DummyCrcs,
    AddrRange,
    NoActionFlags,
    Seed,
    CustomCheck,
    Crc,
    Decode,
    Verify,
    Help,
    ShowVersion,
};

// The number of blank-separated words in text.
constexpr int CountWords(const char* text) {
    int count = 0;
    for (bool inWord = false; *text != '\0'; ++text) {
        bool blank = *text == ' ';
        count += !blank && !inWord;
        inWord = !blank;
    }
    return count;
}

// One option: its name, the names of its parameters (as many as it takes, blank-separated)
// and the line that --help prints for it.
struct OptionSpec {
    const char* name;
    const char* parameters;
    OptionId id;
    const char* help;
    int parameterCount = CountWords(parameters);
};

constexpr OptionSpec optionTable[] = {
    {"-elf", "FILE", OptionId::Elf, "the PS3 executable"},
    {"-ps3elf", "FILE", OptionId::Ps3Elf, "the same as -elf"},
    {"-ps4elf", "FILE", OptionId::Ps4Elf, "the PS4 executable"},
    {"-sym", "FILE", OptionId::Sym, "PS3 .sym symbol file"},
    {"-map", "FILE", OptionId::Map, "linker map file (its symbols replace the .sym file's)"},
    {"-relativeto", "SYMBOL", OptionId::RelativeTo, "offsets relative to this symbol"},
    {"-out", "FILE", OptionId::Out, "the output file of records"},
    {"-funcs", "FILE", OptionId::Funcs, "the function list"},
    {"-version", "FILE", OptionId::Version, "the version file"},
    {"-sku", "SKU", OptionId::Sku, "SKU ID, decimal, 0 to 65535"},
    {"-verbose", "", OptionId::Verbose, "print counts and a dump of every record"},
    {"-dummyCRCs", "VERSION COUNT", OptionId::DummyCrcs,
     "dummy run: write COUNT random decoy records"},
    {"-addrRange", "MIN MAX", OptionId::AddrRange,
     "dummy run: decoy offsets in this hexadecimal range"},
    {"-noActionFlags", "", OptionId::NoActionFlags, "dummy run: decoy records get flags 0"},
    {"-seed", "N", OptionId::Seed, "dummy run: seed N, the same file on every machine"},
    {"-customcheck", "TYPE VERSION SKU ADDRESS LENGTH HASH FLAGS", OptionId::CustomCheck,
     "custom check: print one hand-made record at once"},
    {"-crc", "FILE", OptionId::Crc, "file hash: print the hash of FILE at once"},
    {"-decode", "FILE", OptionId::Decode, "decode: print every record of a records file at once"},
    {"-verify", "FILE", OptionId::Verify,
     "verify: check a records file against the executable and the other inputs"},
    {"--help", "", OptionId::Help, "print this help at once"},
    {"-help", "", OptionId::Help, "the same as --help"},
    {"-h", "", OptionId::Help, "the same as --help"},
    {"-?", "", OptionId::Help, "the same as --help"},
    {"--version", "", OptionId::ShowVersion,
     "print the version and the build settings' fingerprint at once"},
};

const OptionSpec* FindOption(const char* argument) {
    for (const OptionSpec& option : optionTable) {
        if (CompareNoCase(argument, option.name) == 0) {
            return &option;
        }
    }
    return nullptr;
}

// The message for the first of the generation run's inputs that is missing, tested in
// its order, or null when all are there.
const char* FindMissingInput(const Options& options, bool functionListNeeded) {
    if (options.elfPath.empty()) {
        return "Missing elf filename\n";
    }
    if (functionListNeeded && options.funcsPath.empty()) {
        return "Missing functions filename\n";
    }
    if (options.versionPath.empty()) {
        return "Missing version filename\n";
    }
    if (!options.skuGiven) {
        return "Missing SKU identifier\n";
    }
    return nullptr;
}

ExitStatus FailCommandLine(const char* message) {
    std::printf("%s", message);
    PrintUsage();
    return ExitStatus::CommandLineError;
}

// Reads one -addrRange bound; false when it is not a hexadecimal field.
bool ReadRangeBound(const char* text, std::uint64_t& bound) {
    bool failed;
    bound = ParseHexField(text, failed);
    return !failed;
}

// The usage banner, then one line per option of the table and where the manual is.
void PrintHelp() {
    PrintUsage();
    std::printf("\nOptions (names in any letter case):\n");
    constexpr int helpColumn = 28;
    for (const OptionSpec& option : optionTable) {
        int width = std::printf("  %s%s%s", option.name, option.parameterCount > 0 ? " " : "",
                                option.parameters);
        if (width >= helpColumn) {
            std::printf("\n");
            width = 0;
        }
        std::printf("%*s%s\n", helpColumn - width, "", option.help);
    }
    std::printf(
        "\nA generation run needs -elf or -ps4elf, -funcs, -version, -sku and -out; a dummy run\n"
        "needs -dummyCRCs and -out; a verify run needs -verify, -elf or -ps4elf, -version and\n"
        "-sku, and takes -funcs, -sym, -map and -relativeto as the generation run does.\n"
        "The whole manual: man quorvex, and README.md.\n");
}

void PrintToolVersion() {
    std::printf("quorvex %s\nsettings %08x\n", QUORVEX_VERSION, BuildSettingsFingerprint());
}

}  // namespace

void PrintUsage() {
    std::printf(
        "Quorvex: Generate CRCs for a list of PS3 functions, in JSON format.\n\n"
        "For usage instructions see:\n"
        "README.md\n");
}

namespace {

// Ends a mode whose result is what it prints: when that did not reach standard output,
// the result is lost, whatever it was, and the status says so. The generation and dummy
// runs keep theirs: their result is the output file.
ExitStatus FinishPrintedResult(ExitStatus status) {
    return FinishStandardOutput() ? status : ExitStatus::StandardOutputFailed;
}

ExitStatus ReadCommandLineAndRun(int argc, const char* const* argv) {
    if (argc < 2) {
        return FailCommandLine("Missing output filename\n");
    }
    Options options;
    for (int position = 1; position < argc;) {
        const char* argument = argv[position];
        const OptionSpec* option = FindOption(argument);
        if (option == nullptr || argc - 1 - position < option->parameterCount) {
            std::printf("Unknown option or missing parameter for option '%s'\n", argument);
            ++position;
            continue;
        }
        const char* const* parameters = argv + position + 1;
        position += 1 + option->parameterCount;
        switch (option->id) {
            case OptionId::Elf:
            case OptionId::Ps3Elf:
                options.elfPath = parameters[0];
                options.elfKind = ElfKind::Ps3;
                break;
            case OptionId::Ps4Elf:
                options.elfPath = parameters[0];
                options.elfKind = ElfKind::Ps4;
                break;
            case OptionId::Sym:
                options.symPath = parameters[0];
                break;
            case OptionId::Map:
                options.mapPath = parameters[0];
                break;
            case OptionId::RelativeTo:
                options.relativeTo = parameters[0];
                break;
            case OptionId::Out:
                options.outPath = parameters[0];
                break;
            case OptionId::Funcs:
                options.funcsPath = parameters[0];
                break;
            case OptionId::Version:
                options.versionPath = parameters[0];
                break;
            case OptionId::Sku:
                options.sku = ParseDecimal(parameters[0]);
                options.skuGiven = true;
                break;
            case OptionId::Verbose:
                options.verbose = true;
                break;
            case OptionId::DummyCrcs:
                options.dummyVersion = ParseDecimal(parameters[0]);
                options.dummyCount = ParseDecimal(parameters[1]);
                options.dummy = true;
                break;
            case OptionId::AddrRange:
                if (!ReadRangeBound(parameters[0], options.rangeMin) ||
                    !ReadRangeBound(parameters[1], options.rangeMax)) {
                    return FailCommandLine("Invalid address range - not a hex number\n");
                }
                break;
            case OptionId::NoActionFlags:
                options.noActionFlags = true;
                break;
            case OptionId::Verify:
                options.verifyPath = parameters[0];
                break;
            case OptionId::Seed:
                options.seed = static_cast<std::uint32_t>(ParseDecimal(parameters[0]));
                break;
            case OptionId::CustomCheck:
                return FinishPrintedResult(StatusOf(RunCustomCheck(parameters)));
            case OptionId::Crc:
                return FinishPrintedResult(StatusOf(PrintFileHash(parameters[0])));
            case OptionId::Decode:
                return FinishPrintedResult(StatusOf(RunDecode(parameters[0])));
            case OptionId::Help:
                PrintHelp();
                return FinishPrintedResult(ExitStatus::Succeeded);
            case OptionId::ShowVersion:
                PrintToolVersion();
                return FinishPrintedResult(ExitStatus::Succeeded);
        }
    }

    if (!options.verifyPath.empty()) {
        // The generation run's inputs but the function list; no output file is written.
        if (const char* missing = FindMissingInput(options, false)) {
            return FailCommandLine(missing);
        }
        return FinishPrintedResult(StatusOf(RunVerify(options)));
    }
    if (options.outPath.empty()) {
        return FailCommandLine("Missing output filename\n");
    }
    if (options.dummy) {
        bool noRange = options.rangeMin == 0 && options.rangeMax == 0;
        bool validRange =
            options.rangeMin < options.rangeMax && options.rangeMax - options.rangeMin >= 0x100;
        if (!noRange && !validRange) {
            return FailCommandLine(
                "Invalid address range - Min must be < max, and range must be >= 256 bytes\n");
        }
        if (options.dummyCount < 0) {
            return FailCommandLine("Invalid dummy CRC count - count must be >= 0\n");
        }
        return StatusOf(RunDummy(options));
    }
    if (const char* missing = FindMissingInput(options, true)) {
        return FailCommandLine(missing);
    }
    return StatusOf(RunGeneration(options));
}

}  // namespace

int RunQuorvex(int argc, const char* const* argv) {
    return static_cast<int>(ReadCommandLineAndRun(argc, argv));
}

}  // namespace quorvex
