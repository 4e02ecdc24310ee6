// The inspect mode (-inspect): what the tool sees in an executable, one fact a line, so
// that a refused file says why without anyone reading the code: the file header, how it
// fares against each console's profile, the program headers, and the symbols that
// -elfSymbols would take.
#pragma once

#include "runs/RunOutcome.h"

namespace quorvex {

// Prints the facts of the file at path; with verbose, every symbol too. Ends with
// FileUnreadable when the file cannot be opened or is not a 64-bit ELF file.
RunOutcome RunInspect(const char* path, bool verbose);

}  // namespace quorvex
