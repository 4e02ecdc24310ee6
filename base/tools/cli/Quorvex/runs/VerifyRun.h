// The verify run (-verify): does a records file still match the executable? It reads the
// generation run's inputs with the generation run's own steps, then recomputes every
// record from the executable and, with a function list, compares each record with its
// function.
#pragma once

#include "runs/Options.h"
#include "runs/RunOutcome.h"

namespace quorvex {

// Runs the verification of options.verifyPath with options that have passed the
// command-line tests. Prints one line per record that differs, the counts when they
// disagree with the list, a hint when no record holds the run's version code, a line when a
// records file checked without a list holds no records, then
// "Verified %d records: %d match, %d differ.\n". Returns Succeeded when every record
// matches (and the counts agree, and without a list there is a record), RecordsDiffer
// otherwise, or the step that failed.
RunOutcome RunVerify(const Options& options);

}  // namespace quorvex
