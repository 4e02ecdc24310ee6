// The whole command line: reading the options with the option table, the modes that act at
// once and starting the run chosen.
#pragma once

#include "driver/ExitStatus.h"

namespace quorvex {

// Everything main does; returns the exit status (-1 for a command-line error).
int RunQuorvex(int argc, const char* const* argv);

// Prints the usage banner that follows every command-line error.
void PrintUsage();

// Prints message and the usage banner; the status of a command-line error.
ExitStatus FailCommandLine(const char* message);

// The usage banner, one line per option name of the table, the runs' requirements and
// where the manual is.
void PrintHelp();

// The version and the build settings' fingerprint.
void PrintToolVersion();

// Ends a mode whose result is what it prints: when that did not reach standard output,
// the result is lost, whatever it was, and the status says so. The generation and dummy
// runs keep theirs: their result is the output file.
ExitStatus FinishPrintedResult(ExitStatus status);

}  // namespace quorvex
