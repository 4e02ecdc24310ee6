// The whole command line as data. Each option is one row: its names, the names of its
// parameters, its line of help and what it does: what it sets in the options read so far,
// or the mode it names, which acts at once. Each run is one row too: the option that
// chooses it, the inputs it needs and the run it starts. The tables only name what acts;
// the command line (CommandLine.cpp), the help (Help.cpp), the completion scripts
// (CompletionScripts.cpp) and the runs' start (Runs.cpp) do it. Reading the command line,
// --help, the completion scripts and the tests that hold the man page and the README to
// the options all work from these two tables.
//
// Adding an option: see "Adding an option" in docs/DEVELOPING.md.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "runs/Options.h"

namespace quorvex {

// Sets what an option gives in options; null when that worked, or the message of the
// command-line error it is.
using SetOption = const char* (*)(Options& options, const char* const* parameters);

// What an option that acts at once does, by name; its outcome ends the process. None for
// an option that sets something.
enum class Mode {
    None,
    Help,         // prints the help
    Version,      // prints the version
    Generate,     // prints a completion script
    Crc,          // prints the hash of a file
    Decode,       // prints every record of a records file
    CustomCheck,  // prints one hand-made record
    Inspect,      // prints what the tool sees in an executable
};

// The run a run row starts, by name.
enum class Run {
    Generation,
    Dummy,
    Verify,
};

// The name of a parameter that is a file: completion offers file names for it.
inline constexpr const char* fileParameter = "FILE";

struct OptionRow {
    // The option's names, the first as the README and man page spell it, then its aliases;
    // null after the last.
    std::array<const char*, 4> names;
    const char* parameters;  // blank-separated names, one per parameter; "" for none
    const char* help;        // the line --help prints for the first name
    SetOption set;           // exactly one of set and act (a Mode other than None)
    Mode act;
};

std::span<const OptionRow> OptionTable();

// The row's names, the first and then its aliases.
std::span<const char* const> NamesOf(const OptionRow& row);

// The line of help for name, one of the row's names: the row's own for the first, a
// pointer to the first for an alias.
std::string HelpFor(const OptionRow& row, const char* name);

// The number of parameters the row's option takes.
int ParameterCount(const OptionRow& row);

// The row that has argument among its names, ignoring the case of ASCII letters; null
// when there is none.
const OptionRow* FindOption(const char* argument);

// One input a run needs: the options that give it (any one of them), whether it was given,
// and the message when it was not.
struct RunInput {
    std::array<const char*, 2> options;  // null after the last
    bool (*given)(const Options& options);
    const char* missing;
};

struct RunRow {
    const char* name;      // as the help's paragraph names it: "a dummy run"
    const char* chosenBy;  // the option that chooses it; null for the run chosen without one
    bool (*chosen)(const Options& options);  // null without chosenBy
    bool writesFile;                         // needs -out, tested before its inputs
    std::span<const RunInput> needs;         // tested in this order
    // Options it reads as the generation run reads them, named in the help's paragraph.
    std::span<const char* const> takesLikeGeneration;
    // Options that name the reports it writes beside its printed result.
    std::span<const char* const> reports;
    // The run it starts once its inputs are there.
    Run starts;
};

// The runs in the order the help names them.
std::span<const RunRow> RunTable();

// The run that options choose. A later row's option takes precedence over an earlier
// row's (-verify beside -dummyCRCs verifies); without either, the first row's run.
const RunRow& ChosenRun(const Options& options);

// The message of the first input of run that options lack, -out first when the run writes
// a file, or null when all are there.
const char* FindMissingInput(const RunRow& run, const Options& options);

// "a", "a" last "b", "a, b" last "c": names listed in a sentence.
std::string JoinList(const std::vector<std::string>& items, const char* last);

// The option every run that writes a file needs.
inline constexpr const char* outputOption = "-out";

// The option that prints a completion script, and whose parameter the scripts complete
// with the kinds.
inline constexpr const char* generateOption = "--generate";

// The message for a missing output file, the same for every run that writes one and for a
// command line without arguments.
inline constexpr const char* missingOutput = "Missing output filename\n";

}  // namespace quorvex
