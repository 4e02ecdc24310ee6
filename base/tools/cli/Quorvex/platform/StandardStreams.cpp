// What the standard streams do the same on every system.
#include <cstdio>

#include "platform/StandardStreams.h"

namespace quorvex {
namespace {

std::string& StoredInputFailure() {
    static std::string message;
    return message;
}

}  // namespace

std::string PrintMessageLine(const char* format, std::va_list arguments) {
    std::va_list measuring;
    // The measuring pass uses up its argument list, so it runs on a copy and leaves arguments
    // fresh for the formatting pass.
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length <= 0) {
        return {};
    }
    std::string line(static_cast<std::size_t>(length), '\0');
    // The extra byte is the terminator, which lands on the string's own closing null.
    std::vsnprintf(line.data(), line.size() + 1, format, arguments);
    std::fwrite(line.data(), 1, line.size(), stdout);
    // One newline at most is dropped, after printing: "bad\n" is written whole and returned as
    // "bad".
    if (line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

void PrintInputFailure(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    // Replaces the earlier message, with an empty one if formatting fails.
    StoredInputFailure() = PrintMessageLine(format, arguments);
    va_end(arguments);
}

const std::string& LastInputFailure() {
    return StoredInputFailure();
}

}  // namespace quorvex
