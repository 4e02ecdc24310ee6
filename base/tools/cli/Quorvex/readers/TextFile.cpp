#include "readers/TextFile.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "platform/InputFile.h"
#include "platform/Memory.h"
#include "readers/TextScan.h"

namespace quorvex {

TextBlock AllocateTextBlock(std::size_t size) {
    return TextBlock(static_cast<char*>(AllocateBlock(size)), TextBlockRelease{size});
}

namespace {

// The first block of a large file, and of an input without a size: a text that ends
// early costs no more. Reads take pieces that fit a core's cache, and each piece is
// searched for a NUL byte and its line feeds counted while it is still there: counting
// afterwards would be one more pass over the whole text from memory, which for a symbol
// file of tens of megabytes costs as much as parsing it.
constexpr std::size_t firstBlockSize = 64 * 1024;
constexpr std::size_t pieceSize = std::size_t{256} << 10;

// Reads the input's next bytes into block from used up to limit, piece by piece, and stops
// at the end of the input or at the first NUL byte, which ends the text for every reader:
// nothing after it is read. Sets used to the length of the text so far, and ended once
// the text is complete, and atNul when it ended at a NUL byte; adds the text's line feeds
// to lineFeeds. False on a read error.
bool ReadTextPieces(InputFile& input, char* block, std::size_t limit, std::size_t& used,
                    std::size_t& lineFeeds, bool& ended, bool& atNul) {
    while (used < limit) {
        std::size_t want = limit - used < pieceSize ? limit - used : pieceSize;
        bool failed = false;
        std::size_t got = ReadInputNext(input, block + used, want, failed);
        if (failed) {
            return false;
        }
        if (const void* nul = std::memchr(block + used, '\0', got)) {
            const char* end = static_cast<const char*>(nul);
            lineFeeds += CountLineFeeds(block + used, end);
            used = static_cast<std::size_t>(end - block);
            ended = true;
            atNul = true;
            return true;
        }
        lineFeeds += CountLineFeeds(block + used, block + used + got);
        used += got;
        if (got < want) {
            ended = true;
            return true;
        }
    }
    return true;
}

// A block of capacity bytes holding what block held in its first used bytes.
TextBlock Enlarge(TextBlock block, std::size_t used, std::size_t capacity) {
    TextBlock larger = AllocateTextBlock(capacity);
    if (larger && used != 0) {
        std::memcpy(larger.get(), block.get(), used);
    }
    return larger;
}

}  // namespace

bool LoadTextFile(const char* path, TextFile& file) {
    InputFile input;
    if (!OpenInputFile(path, input)) {
        return false;
    }
    if (input.seekable && input.size >= SIZE_MAX) {
        return false;
    }
    // The first piece on its own: a large file whose text ends early (a sparse file of
    // zeros) then costs no block of its size.
    const std::size_t size = static_cast<std::size_t>(input.size);
    std::size_t capacity = input.seekable && size < firstBlockSize ? size + 1 : firstBlockSize + 1;
    TextBlock block = AllocateTextBlock(capacity);
    std::size_t used = 0;
    std::size_t lineFeeds = 0;
    bool ended = false;
    bool atNul = false;
    while (block) {
        if (!ReadTextPieces(input, block.get(), capacity - 1, used, lineFeeds, ended, atNul)) {
            return false;
        }
        if (ended || (input.seekable && used == size)) {
            // A seekable file ends at the size taken at open, even if it grew since; one
            // that shrank ends after what arrived.
            block[used] = '\0';
            file.bytes = std::move(block);
            file.size = used;
            file.lineFeeds = lineFeeds;
            file.endsAtNul = atNul;
            return true;
        }
        // The block is full: a seekable file gets one block of its whole size, an input
        // without one a block twice as large, and so on until its end.
        if (input.seekable) {
            capacity = size + 1;
        } else if (capacity > SIZE_MAX / 2) {
            return false;
        } else {
            capacity = (capacity - 1) * 2 + 1;
        }
        block = Enlarge(std::move(block), used, capacity);
    }
    return false;
}

TextFile TextFileFromBytes(const char* bytes, std::size_t size) {
    TextFile file;
    if (size != 0) {  // bytes may be null for an empty text
        if (const void* nul = std::memchr(bytes, '\0', size)) {
            size = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes);
            file.endsAtNul = true;
        }
    }
    file.bytes = AllocateTextBlock(size + 1);
    if (!file.bytes) {
        throw std::bad_alloc();
    }
    if (size != 0) {
        std::memcpy(file.bytes.get(), bytes, size);
        file.lineFeeds = CountLineFeeds(bytes, bytes + size);
    }
    file.bytes[size] = '\0';
    file.size = size;
    return file;
}

void TextBlockRelease::operator()(char* block) const {
    ReleaseBlock(block, capacity);
}

void ReleaseTextFile(TextFile& file) {
    file.bytes.reset();
    file.size = 0;
    file.lineFeeds = 0;
    file.endsAtNul = false;
}

}  // namespace quorvex
