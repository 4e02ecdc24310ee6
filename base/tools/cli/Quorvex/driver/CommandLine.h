// The whole command line: reading the options with the option table, then doing what an
// option that acts at once names, or starting the run chosen.
#pragma once

namespace quorvex {

// Everything main does; returns the exit status (-1 for a command-line error).
int RunQuorvex(int argc, const char* const* argv);

}  // namespace quorvex
