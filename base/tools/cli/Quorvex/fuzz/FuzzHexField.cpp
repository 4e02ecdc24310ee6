// Fuzzes the hexadecimal field rule: ParseHexField at every position of the text, in both
// its const and its mutable form, the check-only StartsWithHexField beside them, and the
// digit table under all three. The results are compared with a plain reading of the same
// bytes.

#include <string>

#include "FuzzSupport.h"
#include "readers/HexField.h"

namespace {

// The worth of a hexadecimal digit, or -1; told by comparisons, apart from the reader's
// table.
int PlainDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// An independent reading of the field at text: the prefix, the digits, the ending byte.
struct ExpectedField {
    bool failed = true;
    std::uint64_t value = 0;
    std::size_t endIndex = 0;
};

ExpectedField ReadFieldPlainly(const char* text) {
    ExpectedField expected;
    std::size_t index = (text[0] == '0' && text[1] == 'x') ? 2 : 0;
    std::size_t digits = 0;
    std::uint64_t value = 0;
    while (PlainDigitValue(text[index]) >= 0) {
        if (++digits > 16) {
            return expected;
        }
        value = value * 16 + static_cast<std::uint64_t>(PlainDigitValue(text[index]));
        ++index;
    }
    if (text[index] != '\0' && text[index] != ' ') {
        return expected;
    }
    expected.failed = false;
    expected.value = value;
    expected.endIndex = index;
    return expected;
}

void CheckFieldAt(const char* start, char* mutableStart) {
    ExpectedField expected = ReadFieldPlainly(start);

    const char* cursor = start;
    bool failed = !expected.failed;  // must be overwritten
    std::uint64_t value = quorvex::ParseHexField(cursor, failed);
    QUORVEX_FUZZ_EXPECT(failed == expected.failed);
    QUORVEX_FUZZ_EXPECT(value == expected.value);
    QUORVEX_FUZZ_EXPECT(cursor == start + expected.endIndex);
    QUORVEX_FUZZ_EXPECT(failed || *cursor == '\0' || *cursor == ' ');
    QUORVEX_FUZZ_EXPECT(cursor - start <= 18);

    char* mutableCursor = mutableStart;
    bool mutableFailed = !expected.failed;
    std::uint64_t mutableValue = quorvex::ParseHexField(mutableCursor, mutableFailed);
    QUORVEX_FUZZ_EXPECT(mutableFailed == failed);
    QUORVEX_FUZZ_EXPECT(mutableValue == value);
    QUORVEX_FUZZ_EXPECT(mutableCursor - mutableStart == cursor - start);

    QUORVEX_FUZZ_EXPECT(quorvex::HexDigitValue(*start) == PlainDigitValue(*start));

    bool starts = quorvex::StartsWithHexField(start);
    QUORVEX_FUZZ_EXPECT(starts == (!expected.failed && start[0] != ' '));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorvex::fuzz::SilenceStandardOutput();
    std::string text = quorvex::fuzz::MakeText(data, size);
    const char* begin = text.c_str();
    // Every position, the terminating NUL included, is the start of some field.
    for (std::size_t index = 0; index <= text.size(); ++index) {
        CheckFieldAt(begin + index, text.data() + index);
    }
    return 0;
}
