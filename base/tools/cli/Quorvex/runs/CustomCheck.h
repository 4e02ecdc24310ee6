// -customcheck: one record built by hand from seven command-line values.
#pragma once

#include "runs/RunOutcome.h"

namespace quorvex {

// args holds at least seven texts: check type, game version, SKU ID (decimal), address,
// length, hash value (hexadecimal) and flags (decimal). Prints the record's dump and its
// JSON form; returns Succeeded, or the first argument test that failed.
RunOutcome RunCustomCheck(const char* const* args);

}  // namespace quorvex
