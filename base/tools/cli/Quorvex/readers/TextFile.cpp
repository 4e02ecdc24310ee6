#include "readers/TextFile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/InputFile.h"
#include "platform/Memory.h"
#include "readers/TextScan.h"

namespace quorvex {
namespace {

std::unique_ptr<char[]> AllocateBlock(std::size_t size) {
    std::unique_ptr<char[]> block(new (std::nothrow) char[size]);
    if (block) {
        AdviseHugePages(block.get(), size);
    }
    return block;
}

// An input whose size is not known beforehand (a pipe, a FIFO, a character device): read
// it to its end into a block that doubles as it fills.
bool ReadUnsizedInput(InputFile& input, TextFile& file) {
    std::size_t capacity = 64 * 1024;
    std::unique_ptr<char[]> block = AllocateBlock(capacity);
    std::size_t used = 0;
    while (block) {
        bool failed = false;
        used += ReadInputNext(input, block.get() + used, capacity - 1 - used, failed);
        if (failed) {
            return false;
        }
        if (used < capacity - 1) {
            block[used] = '\0';
            file.lineFeeds = CountLineFeeds(block.get(), block.get() + used);
            file.bytes = std::move(block);
            file.size = used;
            return true;
        }
        if (capacity > SIZE_MAX / 2) {
            return false;
        }
        std::unique_ptr<char[]> larger = AllocateBlock(capacity * 2);
        if (larger) {
            std::memcpy(larger.get(), block.get(), used);
            capacity *= 2;
        }
        block = std::move(larger);
    }
    return false;
}

}  // namespace

bool LoadTextFile(const char* path, TextFile& file) {
    InputFile input;
    if (!OpenInputFile(path, input)) {
        return false;
    }
    if (!input.seekable) {
        return ReadUnsizedInput(input, file);
    }
    if (input.size >= SIZE_MAX) {
        return false;
    }
    std::size_t size = static_cast<std::size_t>(input.size);
    std::unique_ptr<char[]> block = AllocateBlock(size + 1);
    if (!block) {
        return false;
    }
    // Read in pieces that fit a core's cache, and count each piece's line feeds while it is
    // still there: counting afterwards would be one more pass over the whole text from
    // memory, which for a symbol file of tens of megabytes costs as much as parsing it.
    constexpr std::size_t pieceSize = std::size_t{256} << 10;
    std::size_t got = 0;
    std::size_t lineFeeds = 0;
    while (got < size) {
        std::size_t want = size - got < pieceSize ? size - got : pieceSize;
        bool failed = false;
        std::size_t arrived = ReadInputNext(input, block.get() + got, want, failed);
        if (failed) {
            return false;
        }
        lineFeeds += CountLineFeeds(block.get() + got, block.get() + got + arrived);
        got += arrived;
        if (arrived < want) {
            break;  // a file that shrank between the size query and the read
        }
    }
    // A file that shrank ends after what arrived.
    block[got] = '\0';
    file.bytes = std::move(block);
    file.size = got;
    file.lineFeeds = lineFeeds;
    return true;
}

TextFile TextFileFromBytes(const char* bytes, std::size_t size) {
    TextFile file;
    file.bytes.reset(new char[size + 1]);
    if (size != 0) {  // bytes may be null for an empty text
        std::memcpy(file.bytes.get(), bytes, size);
        file.lineFeeds = CountLineFeeds(bytes, bytes + size);
    }
    file.bytes[size] = '\0';
    file.size = size;
    return file;
}

void ReleaseTextFile(TextFile& file) {
    file.bytes.reset();
    file.size = 0;
    file.lineFeeds = 0;
}

void PrintOpenFailure(const char* path) {
    std::printf("Failed to open file '%s'\n", path);
}

}  // namespace quorvex
