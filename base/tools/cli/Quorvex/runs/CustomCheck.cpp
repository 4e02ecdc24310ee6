#include "runs/CustomCheck.h"

#include <cstdint>
#include <cstdio>

#include "platform/Platform.h"
#include "readers/HexField.h"
#include "records/CheckRecord.h"

namespace quorvex {
namespace {

// One of the three hexadecimal arguments and how its failures are reported.
struct HexArgument {
    const char* name;       // as the messages call it
    const char* notHexEnd;  // what follows the typed text when it is no field
    RunOutcome notHex;
    RunOutcome tooWide;  // wider than 32 bits
};

constexpr HexArgument addressArgument{"address", "", RunOutcome::CheckAddressNotHex,
                                      RunOutcome::CheckAddressTooWide};
constexpr HexArgument lengthArgument{"length", ".", RunOutcome::CheckLengthNotHex,
                                     RunOutcome::CheckLengthTooWide};
constexpr HexArgument valueArgument{"value", ".", RunOutcome::CheckValueNotHex,
                                    RunOutcome::CheckValueTooWide};

// Reads text as a hexadecimal field that must fit 32 bits. Returns Succeeded, or the
// failure after printing its message.
RunOutcome ReadHexArgument(const HexArgument& argument, const char* text, std::uint32_t& value) {
    const char* cursor = text;
    bool failed;
    std::uint64_t wide = ParseHexField(cursor, failed);
    if (failed) {
        std::printf("Invalid %s, %s%s\n", argument.name, text, argument.notHexEnd);
        return argument.notHex;
    }
    if (wide > 0xFFFFFFFF) {
        std::printf("Invalid %s, %s. Must be 32-bit.\n", argument.name,
                    FormatPointer(wide).c_str());
        return argument.tooWide;
    }
    value = static_cast<std::uint32_t>(wide);
    return RunOutcome::Succeeded;
}

}  // namespace

RunOutcome RunCustomCheck(const char* const* args) {
    // The decimal bounds are tested on the value taken as unsigned, so that a negative
    // number is out of range too.
    std::int32_t checkType = ParseDecimal(args[0]);
    if (static_cast<std::uint32_t>(checkType) > 255) {
        std::printf("Invalid check type, %d. Valid range is [0..255]\n", checkType);
        return RunOutcome::CheckTypeInvalid;
    }
    std::int32_t version = ParseDecimal(args[1]);
    if (static_cast<std::uint32_t>(version) > 65535) {
        std::printf("Invalid version, %d. Valid range is [0..65535]\n", version);
        return RunOutcome::CheckVersionInvalid;
    }
    std::int32_t sku = ParseDecimal(args[2]);
    if (static_cast<std::uint32_t>(sku) > 65535) {
        std::printf("Invalid SKU ID, %d. Valid range is [0..65535]\n", sku);
        return RunOutcome::CheckSkuInvalid;
    }

    CheckRecord record;
    if (RunOutcome outcome = ReadHexArgument(addressArgument, args[3], record.offset);
        outcome != RunOutcome::Succeeded) {
        return outcome;
    }
    if (RunOutcome outcome = ReadHexArgument(lengthArgument, args[4], record.length);
        outcome != RunOutcome::Succeeded) {
        return outcome;
    }
    if (RunOutcome outcome = ReadHexArgument(valueArgument, args[5], record.hash);
        outcome != RunOutcome::Succeeded) {
        return outcome;
    }
    record.flags = static_cast<std::uint32_t>(ParseDecimal(args[6]));
    record.versionCode =
        FormVersionCode(static_cast<std::uint32_t>(version), static_cast<std::uint32_t>(sku),
                        static_cast<std::uint32_t>(checkType));

    PrintRecordDump(record);
    std::printf("JSON data for tunables:\n");
    std::printf("%s\n", FormatRecordArray(record).c_str());
    return RunOutcome::Succeeded;
}

}  // namespace quorvex
