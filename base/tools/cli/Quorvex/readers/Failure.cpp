/*
 * Formats printf-style messages as single lines and prints them on request. FormatLine and
 * FailInput both pass their argument lists to FormatArguments, and only PrintLine writes output,
 * adding back the line end that formatting dropped.
 */
#include "readers/Failure.h"

#include <cstdarg>
#include <cstdio>

namespace quorvex {
namespace {

std::string FormatArguments(const char* format, std::va_list arguments) {
    std::va_list measuring;
    // Measuring uses up the list it reads, so it works on a copy and leaves arguments for the
    // second pass.
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    // An encoding error (negative) or an empty result ends here, so back() below never meets an
    // empty string.
    if (length <= 0) {
        return {};
    }
    std::string line(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(line.data(), line.size() + 1, format, arguments);
    if (line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

}  // namespace

std::string FormatLine(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::string line = FormatArguments(format, arguments);
    va_end(arguments);
    return line;
}

InputFailure FailInput(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    InputFailure failure{FormatArguments(format, arguments)};
    va_end(arguments);
    return failure;
}

InputFailure OpenFailure(const char* path) {
    return FailInput("Failed to open file '%s'\n", path);
}

void PrintLine(const std::string& message) {
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fputc('\n', stdout);
}

}  // namespace quorvex
