// The command line as the tool reads it: every argument as UTF-8 text, exactly as typed.
#pragma once

namespace quorvex {

// The arguments main was given, in UTF-8. POSIX: argv itself, whose bytes are the names as
// the system takes them. Windows: argv holds the arguments in the ANSI code page, which
// cannot spell every file name, so they are read again from the wide-character command
// line (GetCommandLineW, CommandLineToArgvW) and converted; the result lives until exit
// and argc is set to its count.
const char* const* ArgumentsAsTyped(int& argc, char** argv);

}  // namespace quorvex
