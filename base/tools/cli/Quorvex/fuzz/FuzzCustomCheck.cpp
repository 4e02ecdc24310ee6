// Fuzzes the custom check: the bytes are its seven command-line texts, separated by NUL
// bytes. Texts that the bytes do not reach are empty; bytes after the seventh text are
// not used. The status must be the one of the first argument that fails its test.

#include <array>
#include <string>

#include "FuzzSupport.h"
#include "platform/Platform.h"
#include "readers/HexField.h"
#include "runs/CustomCheck.h"

namespace {

// The status the check must end with: the decimal arguments tested against their ranges
// as unsigned values, then each hexadecimal one for its form and for 32 bits.
int ExpectedStatus(const std::array<const char*, 7>& arguments) {
    constexpr std::uint32_t decimalLimits[] = {255, 65535, 65535};
    for (int index = 0; index < 3; ++index) {
        if (static_cast<std::uint32_t>(quorvex::ParseDecimal(arguments[index])) >
            decimalLimits[index]) {
            return index + 1;
        }
    }
    for (int index = 3; index < 6; ++index) {
        const char* cursor = arguments[index];
        bool failed = false;
        std::uint64_t value = quorvex::ParseHexField(cursor, failed);
        if (failed) {
            return 4 + 2 * (index - 3);
        }
        if (value > 0xFFFFFFFFu) {
            return 5 + 2 * (index - 3);
        }
    }
    return 0;
}

}  // namespace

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
    QUORVEX_FUZZ_EXPECT(status == ExpectedStatus(arguments));
    return 0;
}
