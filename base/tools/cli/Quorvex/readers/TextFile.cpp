#include "readers/TextFile.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/Platform.h"

namespace quorvex {
namespace {

struct FileCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

std::unique_ptr<char[]> AllocateBlock(std::size_t size) {
    std::unique_ptr<char[]> block(new (std::nothrow) char[size]);
    if (block) {
        AdviseHugePages(block.get(), size);
    }
    return block;
}

// Reads up to count bytes; returns how many arrived. Short only at end of file or on an
// error, which the caller tells apart with ferror.
std::size_t ReadFully(std::FILE* stream, char* into, std::size_t count) {
    std::size_t total = 0;
    while (total < count) {
        std::size_t got = std::fread(into + total, 1, count - total, stream);
        if (got == 0) {
            break;
        }
        total += got;
    }
    return total;
}

// A stream whose size is not known beforehand (a pipe, a FIFO, a character device): read
// it to its end into a block that doubles as it fills.
bool ReadUnsizedStream(std::FILE* stream, TextFile& file) {
    std::size_t capacity = 64 * 1024;
    std::unique_ptr<char[]> block = AllocateBlock(capacity);
    std::size_t used = 0;
    while (block) {
        used += ReadFully(stream, block.get() + used, capacity - 1 - used);
        if (std::ferror(stream)) {
            return false;
        }
        if (used < capacity - 1) {
            block[used] = '\0';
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
    UniqueFile stream(std::fopen(path, "rb"));
    if (!stream) {
        return false;
    }
    struct stat info;
    if (fstat(fileno(stream.get()), &info) != 0 || S_ISDIR(info.st_mode)) {
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        return ReadUnsizedStream(stream.get(), file);
    }
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) >= SIZE_MAX) {
        return false;
    }
    std::size_t size = static_cast<std::size_t>(info.st_size);
    std::unique_ptr<char[]> block = AllocateBlock(size + 1);
    if (!block) {
        return false;
    }
    std::size_t got = ReadFully(stream.get(), block.get(), size);
    if (std::ferror(stream.get())) {
        return false;
    }
    // A file that shrank between the size query and the read ends after what arrived.
    block[got] = '\0';
    file.bytes = std::move(block);
    file.size = got;
    return true;
}

TextFile TextFileFromBytes(const char* bytes, std::size_t size) {
    TextFile file;
    file.bytes = std::make_unique<char[]>(size + 1);
    if (size != 0) {  // bytes may be null for an empty text
        std::memcpy(file.bytes.get(), bytes, size);
    }
    file.bytes[size] = '\0';
    file.size = size;
    return file;
}

void ReleaseTextFile(TextFile& file) {
    file.bytes.reset();
    file.size = 0;
}

void PrintOpenFailure(const char* path) {
    std::printf("Failed to open file '%s'\n", path);
}

}  // namespace quorvex
