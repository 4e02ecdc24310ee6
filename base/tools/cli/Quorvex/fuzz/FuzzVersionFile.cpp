// Fuzzes the version file reader: the bytes are the file's contents.

#include <string>

#include "FuzzSupport.h"
#include "readers/Platform.h"
#include "readers/VersionFile.h"

namespace {

// True when some line of text (NUL-terminated) starts with the tag in any letter case. A
// line starts at the start of the text and after a line feed and the run of carriage
// returns and line feeds that follows it.
bool HasTagLine(const char* text) {
    constexpr std::size_t tagLength = sizeof quorvex::VersionTag - 1;
    for (const char* line = text; *line != '\0';) {
        if (quorvex::CompareNoCaseN(line, quorvex::VersionTag, tagLength) == 0) {
            return true;
        }
        const char* feed = std::strchr(line, '\n');
        if (feed == nullptr) {
            break;
        }
        line = feed + std::strspn(feed, "\r\n");
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorvex::fuzz::SilenceStandardOutput();
    std::string text = quorvex::fuzz::MakeText(data, size);
    constexpr std::int32_t untouched = -12345;
    std::int32_t number = untouched;
    bool found = quorvex::ParseVersionText(text.c_str(), "fuzz.version", number);
    // No sign is read, so a number that was found is never negative; a failed read leaves
    // the out-parameter alone.
    QUORVEX_FUZZ_EXPECT(found ? number >= 0 : number == untouched);
    // A tag is only ever found at the start of a line.
    QUORVEX_FUZZ_EXPECT(!found || HasTagLine(text.c_str()));
    return 0;
}
