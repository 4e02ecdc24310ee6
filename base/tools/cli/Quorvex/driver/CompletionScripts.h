// The shell completion scripts that --generate prints, made from the option table: every
// option name as the README spells it, file names after an option whose parameter is a
// file, and the kinds after --generate itself.
#pragma once

#include <string>

namespace quorvex {

// Prints the script of kind (complete-bash, complete-zsh, complete-fish); false, printing
// nothing, for any other kind.
bool PrintCompletionScript(const char* kind);

// The command-line error of a kind that is none of the three, naming them.
std::string UnknownKindMessage(const char* kind);

}  // namespace quorvex
