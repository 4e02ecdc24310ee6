// The generation run: version file, function list, executable, symbols, resolution, code
// extraction and the records file, in one fixed pass.
#pragma once

#include "runs/Options.h"
#include "runs/RunOutcome.h"

namespace quorvex {

// Runs the generation with options that have passed the command-line tests; returns
// Succeeded or the step that failed.
RunOutcome RunGeneration(const Options& options);

}  // namespace quorvex
