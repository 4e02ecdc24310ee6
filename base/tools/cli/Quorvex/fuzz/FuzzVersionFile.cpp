// Fuzzes the version file reader: the bytes are the file's contents. A plain reading of the
// same bytes, line by line, says whether the tag is found and which number follows it.

#include <algorithm>
#include <string>

#include "FuzzSupport.h"
#include "readers/PortableText.h"
#include "readers/VersionFile.h"

namespace {

constexpr std::size_t tagLength = sizeof quorvex::VersionTag - 1;

// Lines start at the start of the text and after every run of CR and LF bytes that follows
// a line's content; a line that starts with the tag (in any letter case) is the tag line.
// After the tag every byte 1 to 32 or 128 to 255 is passed over, and the decimal digits
// there are the number, 0 without any; a run too large for 32 bits reads as 2147483647.
bool ReadVersionPlainly(const char* text, std::int32_t& number) {
    const char* cursor = text;
    while (*cursor != '\0') {
        if (quorvex::CompareNoCaseN(cursor, quorvex::VersionTag, tagLength) == 0) {
            cursor += tagLength;
            while (*cursor != '\0' && (static_cast<unsigned char>(*cursor) <= 32 ||
                                       static_cast<unsigned char>(*cursor) >= 128)) {
                ++cursor;
            }
            std::int64_t value = 0;
            for (; *cursor >= '0' && *cursor <= '9'; ++cursor) {
                value = std::min<std::int64_t>(value * 10 + (*cursor - '0'), INT32_MAX);
            }
            number = static_cast<std::int32_t>(value);
            return true;
        }
        while (*cursor != '\0' && *cursor != '\n') {
            ++cursor;
        }
        while (*cursor == '\r' || *cursor == '\n') {
            ++cursor;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorvex::fuzz::SilenceStandardOutput();
    std::string text = quorvex::fuzz::MakeText(data, size);
    std::int32_t expectedNumber = 0;
    const bool expectFound = ReadVersionPlainly(text.c_str(), expectedNumber);

    constexpr std::int32_t untouched = -12345;
    std::int32_t number = untouched;
    const bool found = !quorvex::ParseVersionText(text.c_str(), "fuzz.version", number);
    QUORVEX_FUZZ_EXPECT(found == expectFound);
    // A failed read leaves the out-parameter alone.
    QUORVEX_FUZZ_EXPECT(number == (found ? expectedNumber : untouched));
    return 0;
}
