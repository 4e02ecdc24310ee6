// -customcheck: one record built by hand from seven command-line values.
#pragma once

namespace quorvex {

// args holds at least seven texts: check type, game version, SKU ID (decimal), address,
// length, hash value (hexadecimal) and flags (decimal). Prints the record's dump and its
// JSON form; returns the exit status, 0 on success or 1 to 9 for the first bad value.
int RunCustomCheck(const char* const* args);

}  // namespace quorvex
