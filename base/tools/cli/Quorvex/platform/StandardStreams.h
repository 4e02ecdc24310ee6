// The process's standard streams: made safe at start, checked at the end by the modes
// whose result is what they print, and the messages of failed inputs printed to them.
#pragma once

#include <cstdarg>
#include <string>

// Lets the compiler check the arguments of a function that takes a format as printf does.
#if defined(__MINGW32__)
#define QUORVEX_PRINTF_FORMAT(formatIndex, firstIndex) \
    __attribute__((__format__(gnu_printf, formatIndex, firstIndex)))
#elif defined(__GNUC__)
#define QUORVEX_PRINTF_FORMAT(formatIndex, firstIndex) \
    __attribute__((__format__(printf, formatIndex, firstIndex)))
#else
#define QUORVEX_PRINTF_FORMAT(formatIndex, firstIndex)
#endif

namespace quorvex {

// Gives each of standard input, output and error that the process was started without
// (on POSIX: descriptor 0, 1 or 2 closed) the null device, opened to read and write, so
// that no file the tool opens later can take its number and receive what is meant for
// the stream. Call it first, before anything is opened or printed. Remembers whether
// standard output was closed. Windows: descriptors are not handed out lowest first onto
// the standard handles, so nothing needs reserving; a process started without a standard
// output handle (GetStdHandle gives none) counts as one whose standard output was closed.
// POSIX: also ignores SIGXFSZ, so that a write beyond the file size limit fails and is
// reported instead of ending the process.
void ReserveStandardStreams();

// Flushes standard output and tells whether everything written to it arrived: false when
// it was closed at start (what was printed went to the null device), or when a write or
// the flush failed.
bool FinishStandardOutput();

// Prints a message line to standard output as std::vprintf does with format and
// arguments, and returns it without its line end.
std::string PrintMessageLine(const char* format, std::va_list arguments);

// Prints the message of an input that fails a run (format and arguments as std::printf
// takes them, one line with its line end) to standard output, and keeps it as the last
// such message. Every step that reads or tests the inputs of the generation and verify
// runs prints its failure through it, so that a run can also report the failure elsewhere.
void PrintInputFailure(const char* format, ...) QUORVEX_PRINTF_FORMAT(1, 2);

// The last message PrintInputFailure printed, without its line end; empty before the first.
const std::string& LastInputFailure();

}  // namespace quorvex
