#include "driver/OptionTable.h"

#include <algorithm>
#include <iterator>

#include "driver/CommandLine.h"
#include "driver/CompletionScripts.h"
#include "readers/PortableText.h"
#include "readers/HexField.h"
#include "runs/CustomCheck.h"
#include "runs/DummyRecords.h"
#include "runs/FileHash.h"
#include "runs/GenerationRun.h"
#include "runs/RecordsFile.h"
#include "runs/VerifyReports.h"
#include "runs/VerifyRun.h"

namespace quorvex {
namespace {

// The setters most options are: a text (a std::string or an optional one), a flag.
template <auto field>
const char* SetText(Options& options, const char* const* parameters) {
    options.*field = parameters[0];
    return nullptr;
}

template <bool Options::*field>
const char* SetFlag(Options& options, const char* const*) {
    options.*field = true;
    return nullptr;
}

template <ElfKind kind>
const char* SetElf(Options& options, const char* const* parameters) {
    options.elfPath = parameters[0];
    options.elfKind = kind;
    return nullptr;
}

// Reads one -addrRange bound; false when it is not a hexadecimal field.
bool ReadRangeBound(const char* text, std::uint64_t& bound) {
    bool failed;
    bound = ParseHexField(text, failed);
    return !failed;
}

const char* SetAddressRange(Options& options, const char* const* parameters) {
    if (!ReadRangeBound(parameters[0], options.rangeMin) ||
        !ReadRangeBound(parameters[1], options.rangeMax)) {
        return "Invalid address range - not a hex number\n";
    }
    return nullptr;
}

constexpr OptionRow optionRows[] = {
    {{"-elf", "-ps3elf"}, "FILE", "the PS3 executable", SetElf<ElfKind::Ps3>, nullptr},
    {{"-ps4elf"}, "FILE", "the PS4 executable", SetElf<ElfKind::Ps4>, nullptr},
    {{"-sym"}, "FILE", "PS3 .sym symbol file", SetText<&Options::symPath>, nullptr},
    {{"-map"},
     "FILE",
     "linker map file (its symbols replace the .sym file's)",
     SetText<&Options::mapPath>,
     nullptr},
    {{"-relativeto"},
     "SYMBOL",
     "offsets relative to this symbol",
     SetText<&Options::relativeTo>,
     nullptr},
    {{outputOption}, "FILE", "the output file of records", SetText<&Options::outPath>, nullptr},
    {{"-funcs"}, "FILE", "the function list", SetText<&Options::funcsPath>, nullptr},
    {{"-version"}, "FILE", "the version file", SetText<&Options::versionPath>, nullptr},
    {{"-sku"},
     "SKU",
     "SKU ID, decimal, 0 to 65535",
     [](Options& options, const char* const* parameters) -> const char* {
         options.sku = ParseDecimal(parameters[0]);
         return nullptr;
     },
     nullptr},
    {{"-verbose"},
     "",
     "print counts and a dump of every record",
     SetFlag<&Options::verbose>,
     nullptr},
    {{"-dummyCRCs"},
     "VERSION COUNT",
     "dummy run: write COUNT random decoy records",
     [](Options& options, const char* const* parameters) -> const char* {
         options.dummyVersion = ParseDecimal(parameters[0]);
         options.dummyCount = ParseDecimal(parameters[1]);
         options.dummy = true;
         return nullptr;
     },
     nullptr},
    {{"-addrRange"},
     "MIN MAX",
     "dummy run: decoy offsets in this hexadecimal range",
     SetAddressRange,
     nullptr},
    {{"-noActionFlags"},
     "",
     "dummy run: decoy records get flags 0",
     SetFlag<&Options::noActionFlags>,
     nullptr},
    {{"-seed"},
     "N",
     "dummy run: seed N, the same file on every machine",
     [](Options& options, const char* const* parameters) -> const char* {
         options.seed = static_cast<std::uint32_t>(ParseDecimal(parameters[0]));
         return nullptr;
     },
     nullptr},
    {{"-customcheck"},
     "TYPE VERSION SKU ADDRESS LENGTH HASH FLAGS",
     "custom check: print one hand-made record at once",
     nullptr,
     [](const char* const* parameters) {
         return FinishPrintedResult(StatusOf(RunCustomCheck(parameters)));
     }},
    {{"-crc"},
     "FILE",
     "file hash: print the hash of FILE at once",
     nullptr,
     [](const char* const* parameters) {
         return FinishPrintedResult(StatusOf(PrintFileHash(parameters[0])));
     }},
    {{"-decode"},
     "FILE",
     "decode: print every record of a records file at once",
     nullptr,
     [](const char* const* parameters) {
         return FinishPrintedResult(StatusOf(RunDecode(parameters[0])));
     }},
    {{"-verify"},
     "FILE",
     "verify: check a records file against the executable and the other inputs",
     SetText<&Options::verifyPath>,
     nullptr},
    {{"-junit"},
     "FILE",
     "verify: write a JUnit XML report of the run to FILE",
     SetText<&Options::junitPath>,
     nullptr},
    {{"-json"},
     "FILE",
     "verify: write a JSON report of the run to FILE",
     SetText<&Options::jsonPath>,
     nullptr},
    {{"--help", "-help", "-h", "-?"},
     "",
     "print this help at once",
     nullptr,
     [](const char* const*) {
         PrintHelp();
         return FinishPrintedResult(ExitStatus::Succeeded);
     }},
    {{"--version"},
     "",
     "print the version and the build settings' fingerprint at once",
     nullptr,
     [](const char* const*) {
         PrintToolVersion();
         return FinishPrintedResult(ExitStatus::Succeeded);
     }},
    {{generateOption},
     "KIND",
     "print a completion script at once: KIND complete-bash, -zsh or -fish",
     nullptr,
     [](const char* const* parameters) {
         if (!PrintCompletionScript(parameters[0])) {
             return FailCommandLine(UnknownKindMessage(parameters[0]).c_str());
         }
         return FinishPrintedResult(ExitStatus::Succeeded);
     }},
};

// Every row either sets something or acts at once: never both, never neither.
static_assert(std::all_of(std::begin(optionRows), std::end(optionRows), [](const OptionRow& row) {
    return (row.set == nullptr) != (row.act == nullptr);
}));

// ---------------------------------------------------------------------------------------
// The runs.

constexpr RunInput elfInput{{"-elf", "-ps4elf"},
                            [](const Options& options) { return !options.elfPath.empty(); },
                            "Missing elf filename\n"};
constexpr RunInput funcsInput{{"-funcs"},
                              [](const Options& options) { return !options.funcsPath.empty(); },
                              "Missing functions filename\n"};
constexpr RunInput versionInput{{"-version"},
                                [](const Options& options) { return !options.versionPath.empty(); },
                                "Missing version filename\n"};
constexpr RunInput skuInput{{"-sku"},
                            [](const Options& options) { return options.sku.has_value(); },
                            "Missing SKU identifier\n"};

constexpr RunInput generationInputs[] = {elfInput, funcsInput, versionInput, skuInput};
constexpr RunInput verifyInputs[] = {elfInput, versionInput, skuInput};
constexpr const char* verifyTakes[] = {"-funcs", "-sym", "-map", "-relativeto"};
constexpr const char* verifyReports[] = {"-junit", "-json"};

// The reports follow the run's own lines, whatever its result, and a report that cannot be
// written ends the run with the output file's status.
ExitStatus StartVerify(const Options& options) {
    VerifyResult result;
    ExitStatus status = StatusOf(RunVerify(options, result));
    if (!WriteVerifyReports(options, result, static_cast<int>(status))) {
        status = ExitStatus::OutputFailed;
    }
    return FinishPrintedResult(status);
}

ExitStatus StartDummy(const Options& options) {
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

const RunRow runRows[] = {
    {"a generation run",
     nullptr,
     nullptr,
     true,
     generationInputs,
     {},
     {},
     [](const Options& options) { return StatusOf(RunGeneration(options)); }},
    {"a dummy run",
     "-dummyCRCs",
     [](const Options& options) { return options.dummy; },
     true,
     {},
     {},
     {},
     StartDummy},
    {"a verify run", "-verify", [](const Options& options) { return !options.verifyPath.empty(); },
     false, verifyInputs, verifyTakes, verifyReports, StartVerify},
};

}  // namespace

std::span<const OptionRow> OptionTable() {
    return optionRows;
}

int ParameterCount(const OptionRow& row) {
    int count = 0;
    for (const char* text = row.parameters; *text != '\0'; ++text) {
        bool startsWord = *text != ' ' && (text == row.parameters || text[-1] == ' ');
        count += startsWord ? 1 : 0;
    }
    return count;
}

std::span<const char* const> NamesOf(const OptionRow& row) {
    std::size_t count = 0;
    while (count < row.names.size() && row.names[count] != nullptr) {
        ++count;
    }
    return {row.names.data(), count};
}

std::string HelpFor(const OptionRow& row, const char* name) {
    return name == row.names[0] ? row.help : std::string("the same as ") + row.names[0];
}

const OptionRow* FindOption(const char* argument) {
    for (const OptionRow& row : optionRows) {
        for (const char* name : NamesOf(row)) {
            if (CompareNoCase(argument, name) == 0) {
                return &row;
            }
        }
    }
    return nullptr;
}

std::span<const RunRow> RunTable() {
    return runRows;
}

const RunRow& ChosenRun(const Options& options) {
    for (std::size_t index = std::size(runRows); index-- > 1;) {
        if (runRows[index].chosen(options)) {
            return runRows[index];
        }
    }
    return runRows[0];
}

std::string JoinList(const std::vector<std::string>& items, const char* last) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == items.size() ? last : ", ") + items[i];
    }
    return text;
}

const char* FindMissingInput(const RunRow& run, const Options& options) {
    if (run.writesFile && options.outPath.empty()) {
        return missingOutput;
    }
    for (const RunInput& input : run.needs) {
        if (!input.given(options)) {
            return input.missing;
        }
    }
    return nullptr;
}

}  // namespace quorvex
