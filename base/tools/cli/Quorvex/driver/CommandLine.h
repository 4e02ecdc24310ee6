// The whole command line: reading the options, the two immediate modes and choosing the
// run.
#pragma once

namespace quorvex {

// Everything main does; returns the exit status (-1 for a command-line error).
int RunQuorvex(int argc, const char* const* argv);

// Prints the usage banner that follows every command-line error.
void PrintUsage();

}  // namespace quorvex
