/*
 * Holds the option and run tables and the lookups on them, which the command line reader, the help
 * and the completion scripts share. The reader finds a row with FindOption, takes as many
 * arguments as ParameterCount says, and then either acts at once or calls the row's setter to fill
 * Options. When all arguments are read, ChosenRun picks the run from those Options and
 * FindMissingInput tells what it still lacks. Setters return null on success or the error text to
 * print.
 */
#include "driver/OptionTable.h"

#include <algorithm>
#include <iterator>

#include "readers/HexField.h"
#include "readers/PortableText.h"

namespace quorvex {
namespace {

// The setters most options are: a text (a std::string or an optional one), a flag.
template <auto field>
const char* SetText(Options& options, const char* const* parameters) {
    // The member to set is a template argument, so each use becomes a plain function that fits the
    // row's function pointer. A repeated option overwrites the earlier value.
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
    // Both executable options write the same two fields, so the last one given decides the path
    // and the kind together.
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
    // A failed first bound skips the second. The fields may already have been written by then,
    // which does no harm because the reader stops at the returned error.
    if (!ReadRangeBound(parameters[0], options.rangeMin) ||
        !ReadRangeBound(parameters[1], options.rangeMax)) {
        return "Invalid address range - not a hex number\n";
    }
    return nullptr;
}

// Row order is the order of the help and of the completion scripts. The parameters text is more
// than help: its words are counted to decide how many arguments the option takes, so it must agree
// with the indexes its setter reads. The first name is the main one, and the others are described
// as the same as it. An option that acts at once sees only what came before it: -verbose has to
// precede -inspect to count.
constexpr OptionRow optionRows[] = {
    {{"-elf", "-ps3elf"}, "FILE", "the PS3 executable", SetElf<ElfKind::Ps3>, Mode::None},
    {{"-ps4elf"}, "FILE", "the PS4 executable", SetElf<ElfKind::Ps4>, Mode::None},
    {{"-sym"}, "FILE", "PS3 .sym symbol file", SetText<&Options::symPath>, Mode::None},
    {{"-map"},
     "FILE",
     "linker map file (its symbols replace the .sym file's)",
     SetText<&Options::mapPath>,
     Mode::None},
    {{"-elfSymbols"},
     "",
     "symbols from the executable's own symbol table",
     SetFlag<&Options::elfSymbols>,
     Mode::None},
    {{"-relativeto"},
     "SYMBOL",
     "offsets relative to this symbol",
     SetText<&Options::relativeTo>,
     Mode::None},
    {{"-codeOnly"},
     "",
     "refuse any range outside executable, read-only code",
     SetFlag<&Options::codeOnly>,
     Mode::None},
    {{outputOption}, "FILE", "the output file of records", SetText<&Options::outPath>, Mode::None},
    {{"-funcs"}, "FILE", "the function list", SetText<&Options::funcsPath>, Mode::None},
    {{"-version"}, "FILE", "the version file", SetText<&Options::versionPath>, Mode::None},
    {{"-sku"},
     "SKU",
     "SKU ID, decimal, 0 to 65535",
     [](Options& options, const char* const* parameters) -> const char* {
         options.sku = ParseDecimal(parameters[0]);
         return nullptr;
     },
     Mode::None},
    {{"-alsoSku"},
     "SKU FILE",
     "generation run: one more records file, for SKU (may be repeated)",
     [](Options& options, const char* const* parameters) -> const char* {
         // Each use appends an entry, so repeated options add up in the order given instead of
         // replacing one another.
         options.alsoSkus.push_back({ParseDecimal(parameters[0]), parameters[1]});
         return nullptr;
     },
     Mode::None},
    {{"-verbose"},
     "",
     "print counts and a dump of every record",
     SetFlag<&Options::verbose>,
     Mode::None},
    {{"-dummyCRCs"},
     "VERSION COUNT",
     "dummy run: write COUNT random decoy records",
     [](Options& options, const char* const* parameters) -> const char* {
         options.dummyVersion = ParseDecimal(parameters[0]);
         options.dummyCount = ParseDecimal(parameters[1]);
         // A flag of its own marks the run as chosen, so "-dummyCRCs 0 0" still selects the dummy
         // run.
         options.dummy = true;
         return nullptr;
     },
     Mode::None},
    {{"-addrRange"},
     "MIN MAX",
     "dummy run: decoy offsets in this hexadecimal range",
     SetAddressRange,
     Mode::None},
    {{"-noActionFlags"},
     "",
     "dummy run: decoy records get flags 0",
     SetFlag<&Options::noActionFlags>,
     Mode::None},
    {{"-seed"},
     "N",
     "dummy run: seed N, the same file on every machine",
     [](Options& options, const char* const* parameters) -> const char* {
         options.seed = static_cast<std::uint32_t>(ParseDecimal(parameters[0]));
         return nullptr;
     },
     Mode::None},
    {{"-customcheck"},
     "TYPE VERSION SKU ADDRESS LENGTH HASH FLAGS",
     "custom check: print one hand-made record at once",
     nullptr,
     Mode::CustomCheck},
    {{"-crc"}, "FILE", "file hash: print the hash of FILE at once", nullptr, Mode::Crc},
    {{"-decode"},
     "FILE",
     "decode: print every record of a records file at once",
     nullptr,
     Mode::Decode},
    {{"-inspect"},
     "FILE",
     "inspect: print what the tool sees in an executable at once",
     nullptr,
     Mode::Inspect},
    {{"-verify"},
     "FILE",
     "verify: check a records file against the executable and the other inputs",
     SetText<&Options::verifyPath>,
     Mode::None},
    {{"-junit"},
     "FILE",
     "verify: write a JUnit XML report of the run to FILE",
     SetText<&Options::junitPath>,
     Mode::None},
    {{"-json"},
     "FILE",
     "verify: write a JSON report of the run to FILE",
     [](Options& options, const char* const* parameters) -> const char* {
         // True once a -json has been read with no -junit before it. The first operand keeps it
         // so: in "-json a -junit b -json c" the last option would otherwise reset it to false.
         options.jsonFirst = options.jsonFirst || !options.junitPath;
         options.jsonPath = parameters[0];
         return nullptr;
     },
     Mode::None},
    {{"--help", "-help", "-h", "-?"}, "", "print this help at once", nullptr, Mode::Help},
    {{"--version"},
     "",
     "print the version and the build settings' fingerprint at once",
     nullptr,
     Mode::Version},
    {{generateOption},
     "KIND",
     "print a completion script at once: KIND complete-bash, -zsh or -fish",
     nullptr,
     Mode::Generate},
};

// Every row either sets something or acts at once: never both, never neither.
static_assert(std::all_of(std::begin(optionRows), std::end(optionRows), [](const OptionRow& row) {
    // The reader calls set without a null check whenever act is None, so a row with neither would
    // crash it.
    return (row.set == nullptr) != (row.act == Mode::None);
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
// Tests for presence, not for the value, so SKU 0 counts as given.
constexpr RunInput skuInput{{"-sku"},
                            [](const Options& options) { return options.sku.has_value(); },
                            "Missing SKU identifier\n"};

// The order decides which message is shown when several inputs are missing: only the first is
// reported.
constexpr RunInput generationInputs[] = {elfInput, funcsInput, versionInput, skuInput};
constexpr RunInput verifyInputs[] = {elfInput, versionInput, skuInput};
// Optional for a verify run: the help lists them, but they are not among the needs, so leaving
// them out is no error.
constexpr const char* verifyTakes[] = {"-funcs", "-sym",        "-elfSymbols",
                                       "-map",   "-relativeto", "-codeOnly"};
constexpr const char* verifyReports[] = {"-junit", "-json"};

// The first row is the fallback and has no test of its own. Later rows win over earlier ones, so
// -verify together with -dummyCRCs gives a verify run. Names must begin with "a", which the help
// cuts off.
constexpr RunRow runRows[] = {
    {"a generation run", nullptr, nullptr, true, generationInputs, {}, {}, Run::Generation},
    {"a dummy run",
     "-dummyCRCs",
     [](const Options& options) { return options.dummy; },
     true,
     {},
     {},
     {},
     Run::Dummy},
    {"a verify run", "-verify", [](const Options& options) { return !options.verifyPath.empty(); },
     false, verifyInputs, verifyTakes, verifyReports, Run::Verify},
};

}  // namespace

std::span<const OptionRow> OptionTable() {
    return optionRows;
}

int ParameterCount(const OptionRow& row) {
    int count = 0;
    for (const char* text = row.parameters; *text != '\0'; ++text) {
        // Counts the starts of words, so "VERSION COUNT" gives 2 and an empty text 0. The
        // comparison with the start comes first, so text[-1] is never read before the string.
        bool startsWord = *text != ' ' && (text == row.parameters || text[-1] == ' ');
        count += startsWord ? 1 : 0;
    }
    return count;
}

std::span<const char* const> NamesOf(const OptionRow& row) {
    std::size_t count = 0;
    // Unused places in the array are null; a full array has no null, hence the bound on count. The
    // span points into the row and must not outlive it.
    while (count < row.names.size() && row.names[count] != nullptr) {
        ++count;
    }
    return {row.names.data(), count};
}

std::string HelpFor(const OptionRow& row, const char* name) {
    // Compares pointers, not text, so name has to be one that NamesOf returned for this row. For
    // "-ps3elf" the result is "the same as -elf".
    return name == row.names[0] ? row.help : std::string("the same as ") + row.names[0];
}

const OptionRow* FindOption(const char* argument) {
    for (const OptionRow& row : optionRows) {
        for (const char* name : NamesOf(row)) {
            // The whole name has to match, in any letter case: "-ELF" finds the row of "-elf", but
            // "-el" finds nothing.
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
    // With three rows the index takes the values 2 and 1; it must stop before 0, whose test is
    // null and cannot be called.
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
        // Three items with " and " give "a, b and c", two give "a and b". One item stands alone,
        // because the test for the first comes before the test for the last.
        text += (i == 0 ? "" : i + 1 == items.size() ? last : ", ") + items[i];
    }
    return text;
}

const char* FindMissingInput(const RunRow& run, const Options& options) {
    // The output file is checked before the other inputs, so it is named first when several are
    // missing. A verify run writes no records file and is not asked for one.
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
