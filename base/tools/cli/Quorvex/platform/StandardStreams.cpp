// What the standard streams do the same on every system.
#include <cstdio>
#include <utility>

#include "platform/StandardStreams.h"

namespace quorvex {
namespace {

std::string& StoredInputFailure() {
    static std::string message;
    return message;
}

}  // namespace

std::string FormatPrinted(const char* format, std::va_list arguments) {
    std::va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

void PrintInputFailure(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::string message = FormatPrinted(format, arguments);
    va_end(arguments);
    std::fwrite(message.data(), 1, message.size(), stdout);
    if (!message.empty() && message.back() == '\n') {
        message.pop_back();
    }
    StoredInputFailure() = std::move(message);
}

const std::string& LastInputFailure() {
    return StoredInputFailure();
}

}  // namespace quorvex
