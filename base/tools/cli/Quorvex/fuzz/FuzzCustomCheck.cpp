// Fuzzes the custom check: the bytes are its seven command-line texts, separated by NUL
// bytes. Texts that the bytes do not reach are empty; bytes after the seventh text are
// not used.

#include <array>
#include <string>

#include "FuzzSupport.h"
#include "records/CustomCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorvex::fuzz::SilenceStandardOutput();
    constexpr std::size_t argumentCount = 7;
    std::array<std::string, argumentCount> texts;
    std::size_t index = 0;
    for (std::size_t at = 0; at < size && index < argumentCount; ++at) {
        if (data[at] == 0) {
            ++index;
        } else {
            texts[index].push_back(static_cast<char>(data[at]));
        }
    }
    std::array<const char*, argumentCount> arguments;
    for (std::size_t at = 0; at < argumentCount; ++at) {
        arguments[at] = texts[at].c_str();
    }
    int status = quorvex::RunCustomCheck(arguments.data());
    QUORVEX_FUZZ_EXPECT(status >= 0 && status <= 9);
    return 0;
}
