// The whole command line as data. Each option is one row: its names, the names of its
// parameters, its line of help and what it does, to the options read so far or at once.
// Each run is one row too: the option that chooses it and the inputs it needs. Reading the
// command line, --help, the completion scripts and the tests that hold the man page and
// the README to the options all work from these two tables.
//
// Adding an option: a row in optionRows (OptionTable.cpp) and, when it sets something, its
// field in Options.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "driver/ExitStatus.h"
#include "runs/Options.h"

namespace quorvex {

// Sets what an option gives in options; null when that worked, or the message of the
// command-line error it is.
using SetOption = const char* (*)(Options& options, const char* const* parameters);
// Does what an option that acts at once does; the status ends the process.
using ActAtOnce = ExitStatus (*)(const char* const* parameters);

// The name of a parameter that is a file: completion offers file names for it.
inline constexpr const char* fileParameter = "FILE";

struct OptionRow {
    // The option's names, the first as the README and man page spell it, then its aliases;
    // null after the last.
    std::array<const char*, 4> names;
    const char* parameters;  // blank-separated names, one per parameter; "" for none
    const char* help;        // the line --help prints for the first name
    SetOption set;           // exactly one of set and act
    ActAtOnce act;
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
    // Starts the run once its inputs are there; the run's own command-line tests come first.
    ExitStatus (*start)(const Options& options);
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

// The message for a missing output file, the same for every run that writes one and for a
// command line without arguments.
inline constexpr const char* missingOutput = "Missing output filename\n";

}  // namespace quorvex
