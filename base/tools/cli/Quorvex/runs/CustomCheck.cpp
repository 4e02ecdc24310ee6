#include "runs/CustomCheck.h"

#include <cstdint>
#include <cstdio>

#include "readers/HexField.h"
#include "readers/PortableText.h"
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

// Reads text as a hexadecimal field that must fit 32 bits.
StepResult ReadHexArgument(const HexArgument& argument, const char* text, std::uint32_t& value) {
    const char* cursor = text;
    bool failed;
    std::uint64_t wide = ParseHexField(cursor, failed);
    if (failed) {
        return FailStep(argument.notHex,
                        FailInput("Invalid %s, %s%s\n", argument.name, text, argument.notHexEnd));
    }
    if (wide > 0xFFFFFFFF) {
        return FailStep(argument.tooWide, FailInput("Invalid %s, %s. Must be 32-bit.\n",
                                                    argument.name, FormatPointer(wide).c_str()));
    }
    value = static_cast<std::uint32_t>(wide);
    return std::nullopt;
}

// The record the seven arguments describe, tested in order.
StepResult ReadCustomRecord(const char* const* args, CheckRecord& record) {
    // The decimal bounds are tested on the value taken as unsigned, so that a negative
    // number is out of range too.
    std::int32_t checkType = ParseDecimal(args[0]);
    if (static_cast<std::uint32_t>(checkType) > 255) {
        return FailStep(RunOutcome::CheckTypeInvalid,
                        FailInput("Invalid check type, %d. Valid range is [0..255]\n", checkType));
    }
    std::int32_t version = ParseDecimal(args[1]);
    if (static_cast<std::uint32_t>(version) > 65535) {
        return FailStep(RunOutcome::CheckVersionInvalid,
                        FailInput("Invalid version, %d. Valid range is [0..65535]\n", version));
    }
    std::int32_t sku = ParseDecimal(args[2]);
    if (static_cast<std::uint32_t>(sku) > 65535) {
        return FailStep(RunOutcome::CheckSkuInvalid,
                        FailInput("Invalid SKU ID, %d. Valid range is [0..65535]\n", sku));
    }

    if (StepResult failure = ReadHexArgument(addressArgument, args[3], record.offset)) {
        return failure;
    }
    if (StepResult failure = ReadHexArgument(lengthArgument, args[4], record.length)) {
        return failure;
    }
    if (StepResult failure = ReadHexArgument(valueArgument, args[5], record.hash)) {
        return failure;
    }
    record.flags = static_cast<std::uint32_t>(ParseDecimal(args[6]));
    record.versionCode =
        FormVersionCode(static_cast<std::uint32_t>(version), static_cast<std::uint32_t>(sku),
                        static_cast<std::uint32_t>(checkType));
    return std::nullopt;
}

}  // namespace

RunOutcome RunCustomCheck(const char* const* args) {
    CheckRecord record;
    if (StepResult failure = ReadCustomRecord(args, record)) {
        return EndRun(*failure);
    }
    PrintRecordDump(record);
    std::printf("JSON data for tunables:\n");
    std::printf("%s\n", FormatRecordArray(record).c_str());
    return RunOutcome::Succeeded;
}

}  // namespace quorvex
