#include "readers/FunctionList.h"

#include <cstdint>
#include <cstring>

#include "platform/Memory.h"
#include "readers/PortableText.h"
#include "readers/TextFile.h"
#include "readers/TextScan.h"

namespace quorvex {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsTrailingBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The white space that atoi passes over before the sign.
bool IsLeadingSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* TrimTrailingBlanks(const char* begin, const char* end) {
    while (end != begin && IsTrailingBlank(end[-1])) {
        --end;
    }
    return end;
}

// atoi over the flags field [begin, end). The field ends before a byte that is no digit,
// so once its leading white space is passed the number cannot run beyond it; a field of
// white space alone reads as 0 without looking past its end.
std::int32_t ReadFlagsField(const char* begin, const char* end) {
    while (begin != end && IsLeadingSpace(*begin)) {
        ++begin;
    }
    return begin == end ? 0 : ParseDecimal(begin);
}

// The first '#', line feed or NUL at or after cursor; no byte at or past limit, one past
// the text's terminating NUL, is read.
const char* FindContentEnd(const char* cursor, const char* limit) {
    cursor = SkipWordsWithout(cursor, limit, '#', '\n');
    while (*cursor != '\0' && *cursor != '#' && *cursor != '\n') {
        ++cursor;
    }
    return cursor;
}

// The last space or tab in [begin, end) other than begin itself, or begin when there is
// none: the byte before a flags field.
const char* FindFlagsSeparator(const char* begin, const char* end) {
    const char* cursor = end - 1;
    while (cursor - begin >= 8) {
        std::uint64_t word = LoadWord(cursor - 7);
        std::uint64_t blanks = MarkBytesEqual(word, ' ') | MarkBytesEqual(word, '\t');
        if (blanks != 0) {
            return cursor - 7 + LastMarkedByte(blanks);
        }
        cursor -= 8;
    }
    while (cursor != begin && !IsBlank(*cursor)) {
        --cursor;
    }
    return cursor;
}

// Calls onContent(begin, end) for the content of every line that has one, in file order:
// what stands before the comment or the line feed, without trailing blanks. limit is one
// past the text's terminating NUL.
template <typename OnContent>
void ForEachContentLine(const char* text, const char* limit, OnContent onContent) {
    const char* cursor = text;
    while (*cursor != '\0') {
        // The content runs to the comment, the line feed or the end of the text.
        const char* begin = cursor;
        cursor = FindContentEnd(cursor, limit);
        const char* end = cursor;
        if (*cursor == '#') {
            cursor += std::strcspn(cursor, "\n");
        }
        while (*cursor == '\r' || *cursor == '\n') {
            ++cursor;
        }
        end = TrimTrailingBlanks(begin, end);
        if (end != begin) {
            onContent(begin, end);
        }
    }
}

// Makes room for count more entries at once: the list then never moves while it fills,
// and a large one is laid out on huge pages.
void ReserveEntries(FunctionList& list, std::size_t count) {
    if (count <= list.capacity() - list.size()) {
        return;
    }
    bool wasEmpty = list.empty();
    list.reserve(list.size() + count);
    if (wasEmpty) {
        AdviseHugePages(list.data(), list.capacity() * sizeof(FunctionEntry));
    }
}

// The parse of a text of length bytes before its NUL, of which lineFeeds are line feeds.
void ParseListText(const char* text, std::size_t length, std::size_t lineFeeds,
                   FunctionList& list) {
    // Every content line ends with a line feed but the last.
    ReserveEntries(list, lineFeeds + 1);

    ForEachContentLine(text, text + length + 1, [&list](const char* begin, const char* end) {
        // The flags field follows the last space or tab; the first byte never separates.
        const char* separator = FindFlagsSeparator(begin, end);
        std::int32_t flags = 0;
        if (separator != begin) {
            flags = ReadFlagsField(separator + 1, end);
            end = TrimTrailingBlanks(begin, separator);
        }
        FunctionEntry& entry = list.emplace_back();
        entry.text.assign(begin, end);
        entry.flags = flags;
    });
}

}  // namespace

void ParseFunctionListText(const char* text, FunctionList& list) {
    std::size_t length = std::strlen(text);
    ParseListText(text, length, CountLineFeeds(text, text + length), list);
}

ReadResult ReadFunctionList(const char* path, FunctionList& list) {
    TextFile file;
    if (!LoadTextFile(path, file)) {
        return OpenFailure(path);
    }
    // The loader counted the text's line feeds as it read it.
    if (file.IsLoaded()) {
        ParseListText(file.Text(), file.size, file.lineFeeds, list);
    }
    ReleaseTextFile(file);
    return std::nullopt;
}

}  // namespace quorvex
