// The generation run: version file, function list, executable, symbols, resolution, code
// extraction and the records file, in one fixed pass.
#pragma once

#include "runs/Options.h"

namespace quorvex {

// Runs the generation with options that have passed the command-line tests; returns the
// exit status (0, or 1 to 11 for the step that failed).
int RunGeneration(const Options& options);

}  // namespace quorvex
