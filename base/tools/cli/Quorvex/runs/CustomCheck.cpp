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
    int notHexStatus;       // one more when the value is wider than 32 bits
};

constexpr HexArgument addressArgument{"address", "", 4};
constexpr HexArgument lengthArgument{"length", ".", 6};
constexpr HexArgument valueArgument{"value", ".", 8};

// Reads text as a hexadecimal field that must fit 32 bits. Returns 0, or the status of
// the failure after printing its message.
int ReadHexArgument(const HexArgument& argument, const char* text, std::uint32_t& value) {
    const char* cursor = text;
    bool failed;
    std::uint64_t wide = ParseHexField(cursor, failed);
    if (failed) {
        std::printf("Invalid %s, %s%s\n", argument.name, text, argument.notHexEnd);
        return argument.notHexStatus;
    }
    if (wide > 0xFFFFFFFF) {
        std::printf("Invalid %s, %s. Must be 32-bit.\n", argument.name,
                    FormatPointer(wide).c_str());
        return argument.notHexStatus + 1;
    }
    value = static_cast<std::uint32_t>(wide);
    return 0;
}

}  // namespace

int RunCustomCheck(const char* const* args) {
    // The decimal bounds are tested on the value taken as unsigned, so that a negative
    // number is out of range too.
    std::int32_t checkType = ParseDecimal(args[0]);
    if (static_cast<std::uint32_t>(checkType) > 255) {
        std::printf("Invalid check type, %d. Valid range is [0..255]\n", checkType);
        return 1;
    }
    std::int32_t version = ParseDecimal(args[1]);
    if (static_cast<std::uint32_t>(version) > 65535) {
        std::printf("Invalid version, %d. Valid range is [0..65535]\n", version);
        return 2;
    }
    std::int32_t sku = ParseDecimal(args[2]);
    if (static_cast<std::uint32_t>(sku) > 65535) {
        std::printf("Invalid SKU ID, %d. Valid range is [0..65535]\n", sku);
        return 3;
    }

    CheckRecord record;
    if (int status = ReadHexArgument(addressArgument, args[3], record.offset); status != 0) {
        return status;
    }
    if (int status = ReadHexArgument(lengthArgument, args[4], record.length); status != 0) {
        return status;
    }
    if (int status = ReadHexArgument(valueArgument, args[5], record.hash); status != 0) {
        return status;
    }
    record.flags = static_cast<std::uint32_t>(ParseDecimal(args[6]));
    record.versionCode =
        FormVersionCode(static_cast<std::uint32_t>(version), static_cast<std::uint32_t>(sku),
                        static_cast<std::uint32_t>(checkType));

    PrintRecordDump(record);
    std::printf("JSON data for tunables:\n");
    std::printf("%s\n", FormatRecordArray(record).c_str());
    return 0;
}

}  // namespace quorvex
