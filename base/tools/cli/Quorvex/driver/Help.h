// What the tool prints about itself: the usage banner, which follows every command-line
// error, --help from the option and run tables, and --version.
#pragma once

#include "runs/RunOutcome.h"

namespace quorvex {

// Prints the usage banner that follows every command-line error.
void PrintUsage();

// Prints message and the usage banner; the outcome of a command-line error.
RunOutcome FailCommandLine(const char* message);

// The usage banner, one line per option name of the table, the runs' requirements and
// where the manual is.
void PrintHelp();

// The version and the build settings' fingerprint.
void PrintToolVersion();

}  // namespace quorvex
