// Starting the run the command line chose, by the run table's name for it, and ending a
// mode whose result is what it prints. The verify run's orchestration (the run, then its
// reports) and the dummy run's own command-line tests wait here, apart from the tables,
// until they move to the runs that own them.
#pragma once

#include "driver/OptionTable.h"
#include "runs/Options.h"
#include "runs/RunOutcome.h"

namespace quorvex {

// Starts run, whose inputs options hold; the run's own command-line tests come first.
RunOutcome StartRun(Run run, const Options& options);

// Ends a mode whose result is what it prints: when that did not reach standard output,
// the result is lost, whatever it was, and the outcome says so. The generation and dummy
// runs keep theirs: their result is the output file.
RunOutcome FinishPrintedResult(RunOutcome outcome);

}  // namespace quorvex
