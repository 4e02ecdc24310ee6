#include "readers/VersionFile.h"

#include "readers/PortableText.h"
#include "readers/TextFile.h"

namespace quorvex {
namespace {

constexpr std::size_t tagLength = sizeof VersionTag - 1;

// The first line feed at or after cursor, or the end of the text.
const char* FindLineFeed(const char* cursor) {
    while (*cursor != '\0' && *cursor != '\n') {
        ++cursor;
    }
    return cursor;
}

// Between the tag and the number every control byte, the space and every byte with the
// high bit set is passed over, so the number may stand on a later line.
bool IsSeparator(char c) {
    unsigned char byte = static_cast<unsigned char>(c);
    return (byte >= 1 && byte <= 32) || byte >= 128;
}

// The decimal digit run at cursor, 0 when there is none. No sign is taken; a run too
// large for 32 bits reads as 2147483647.
std::int32_t ReadDigitRun(const char* cursor) {
    std::int64_t value = 0;
    for (; *cursor >= '0' && *cursor <= '9'; ++cursor) {
        value = value * 10 + (*cursor - '0');
        if (value > INT32_MAX) {
            return INT32_MAX;
        }
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

ReadResult ParseVersionText(const char* text, const char* path, std::int32_t& number) {
    const char* cursor = text;
    while (*cursor != '\0') {
        // The cursor stands at the start of a line. Only a line that begins with the tag
        // counts; comment lines and every other line are passed over whole.
        if (*cursor != '#' && CompareNoCaseN(cursor, VersionTag, tagLength) == 0) {
            cursor += tagLength;
            while (IsSeparator(*cursor)) {
                ++cursor;
            }
            number = ReadDigitRun(cursor);
            return std::nullopt;
        }
        cursor = FindLineFeed(cursor);
        while (*cursor == '\r' || *cursor == '\n') {
            ++cursor;
        }
    }
    return FailInput("Could not find '%s' in '%s'\n", VersionTag, path);
}

ReadResult ReadVersionFile(const char* path, std::int32_t& number) {
    TextFile file;
    if (!LoadTextFile(path, file)) {
        return OpenFailure(path);
    }
    ReadResult found = ParseVersionText(file.Text(), path, number);
    ReleaseTextFile(file);
    return found;
}

}  // namespace quorvex
