// Fuzzes the custom check: the bytes are its seven command-line texts, separated by NUL
// bytes. Texts that the bytes do not reach are empty; bytes after the seventh text are
// not used. The outcome must name the first argument that fails its test.

#include <array>
#include <string>

#include "FuzzSupport.h"
#include "readers/HexField.h"
#include "readers/PortableText.h"
#include "runs/CustomCheck.h"

namespace {

using quorvex::RunOutcome;

// The outcome the check must end with: the decimal arguments tested against their ranges
// as unsigned values, then each hexadecimal one for its form and for 32 bits.
RunOutcome ExpectedOutcome(const std::array<const char*, 7>& arguments) {
    constexpr std::uint32_t decimalLimits[] = {255, 65535, 65535};
    constexpr RunOutcome decimalFailures[] = {
        RunOutcome::CheckTypeInvalid, RunOutcome::CheckVersionInvalid, RunOutcome::CheckSkuInvalid};
    for (int index = 0; index < 3; ++index) {
        if (static_cast<std::uint32_t>(quorvex::ParseDecimal(arguments[index])) >
            decimalLimits[index]) {
            return decimalFailures[index];
        }
    }
    constexpr RunOutcome notHex[] = {RunOutcome::CheckAddressNotHex, RunOutcome::CheckLengthNotHex,
                                     RunOutcome::CheckValueNotHex};
    constexpr RunOutcome tooWide[] = {RunOutcome::CheckAddressTooWide,
                                      RunOutcome::CheckLengthTooWide,
                                      RunOutcome::CheckValueTooWide};
    for (int index = 3; index < 6; ++index) {
        const char* cursor = arguments[index];
        bool failed = false;
        std::uint64_t value = quorvex::ParseHexField(cursor, failed);
        if (failed) {
            return notHex[index - 3];
        }
        if (value > 0xFFFFFFFFu) {
            return tooWide[index - 3];
        }
    }
    return RunOutcome::Succeeded;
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
    RunOutcome outcome = quorvex::RunCustomCheck(arguments.data());
    QUORVEX_FUZZ_EXPECT(outcome == ExpectedOutcome(arguments));
    return 0;
}
