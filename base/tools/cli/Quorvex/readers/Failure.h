// What went wrong, as a value. A reader or step that fails returns the one line the tool
// prints for it (without its line end) instead of printing it: the run that called it
// prints it once, in one place, and the verify run also keeps it for its reports.
#pragma once

#include <optional>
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

// An input that could not be read, or is not what it must be.
struct InputFailure {
    std::string message;  // one line, without its line end
};

// What a reader returns: nothing when it read its input, otherwise what was wrong.
using ReadResult = std::optional<InputFailure>;

// The text std::printf would print for format and its arguments, without a final line end.
std::string FormatLine(const char* format, ...) QUORVEX_PRINTF_FORMAT(1, 2);

// An InputFailure whose message is FormatLine of format and its arguments.
InputFailure FailInput(const char* format, ...) QUORVEX_PRINTF_FORMAT(1, 2);

// The message every reader gives for a file that cannot be opened or loaded.
InputFailure OpenFailure(const char* path);

// Prints message and a line end to standard output.
void PrintLine(const std::string& message);

}  // namespace quorvex
