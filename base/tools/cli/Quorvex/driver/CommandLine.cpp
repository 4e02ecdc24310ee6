#include "driver/CommandLine.h"

#include <cstdio>

#include "driver/ExitStatus.h"
#include "platform/Platform.h"
#include "readers/HexField.h"
#include "runs/CustomCheck.h"
#include "runs/DummyRecords.h"
#include "runs/FileHash.h"
#include "runs/GenerationRun.h"
#include "runs/Options.h"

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
    CustomCheck,
    Crc,
};

struct OptionSpec {
    const char* name;
    int parameterCount;
    OptionId id;
};

constexpr OptionSpec optionTable[] = {
    {"-elf", 1, OptionId::Elf},
    {"-ps3elf", 1, OptionId::Ps3Elf},
    {"-ps4elf", 1, OptionId::Ps4Elf},
    {"-sym", 1, OptionId::Sym},
    {"-map", 1, OptionId::Map},
    {"-relativeto", 1, OptionId::RelativeTo},
    {"-out", 1, OptionId::Out},
    {"-funcs", 1, OptionId::Funcs},
    {"-version", 1, OptionId::Version},
    {"-sku", 1, OptionId::Sku},
    {"-verbose", 0, OptionId::Verbose},
    {"-dummyCRCs", 2, OptionId::DummyCrcs},
    {"-addrRange", 2, OptionId::AddrRange},
    {"-noActionFlags", 0, OptionId::NoActionFlags},
    {"-customcheck", 7, OptionId::CustomCheck},
    {"-crc", 1, OptionId::Crc},
};

const OptionSpec* FindOption(const char* argument) {
    for (const OptionSpec& option : optionTable) {
        if (CompareNoCase(argument, option.name) == 0) {
            return &option;
        }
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

}  // namespace

void PrintUsage() {
    std::printf(
        "Quorvex: Generate CRCs for a list of PS3 functions, in JSON format.\n\n"
        "For usage instructions see:\n"
        "README.md\n");
}

namespace {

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
            case OptionId::CustomCheck:
                return StatusOf(RunCustomCheck(parameters));
            case OptionId::Crc:
                return StatusOf(PrintFileHash(parameters[0]));
        }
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
        return StatusOf(RunDummy(options));
    }
    if (options.elfPath.empty()) {
        return FailCommandLine("Missing elf filename\n");
    }
    if (options.funcsPath.empty()) {
        return FailCommandLine("Missing functions filename\n");
    }
    if (options.versionPath.empty()) {
        return FailCommandLine("Missing version filename\n");
    }
    if (!options.skuGiven) {
        return FailCommandLine("Missing SKU identifier\n");
    }
    return StatusOf(RunGeneration(options));
}

}  // namespace

int RunQuorvex(int argc, const char* const* argv) {
    return static_cast<int>(ReadCommandLineAndRun(argc, argv));
}

}  // namespace quorvex
