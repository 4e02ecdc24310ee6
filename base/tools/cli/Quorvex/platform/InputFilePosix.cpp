// InputFile's system calls on POSIX: open, fstat, pread, read, close.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/NativeInput.h"

namespace quorvex::native {
namespace {

// Positions are 64-bit everywhere, so that executables of 2 GiB and more are read like
// any other.
static_assert(sizeof(off_t) >= 8, "file positions must be 64-bit");

// The most one read may ask for on Linux; larger reads are cut to it anyway.
constexpr std::size_t largestRead = 0x7FFFF000;

int Descriptor(NativeHandle handle) {
    return static_cast<int>(handle);
}

}  // namespace

bool OpenForReading(const char* path, NativeHandle& handle, bool& seekable, std::uint64_t& size) {
    int descriptor;
    do {
        descriptor = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return false;
    }
    struct stat info;
    if (fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(descriptor);
        return false;
    }
    seekable = false;
    size = 0;
    if (S_ISREG(info.st_mode)) {
        seekable = info.st_size >= 0;
        size = seekable ? static_cast<std::uint64_t>(info.st_size) : 0;
    } else if (S_ISBLK(info.st_mode)) {
        off_t end = lseek(descriptor, 0, SEEK_END);
        if (end >= 0 && lseek(descriptor, 0, SEEK_SET) == 0) {
            seekable = true;
            size = static_cast<std::uint64_t>(end);
        }
    }
    handle = descriptor;
    return true;
}

std::int64_t ReadAt(NativeHandle handle, std::uint64_t position, void* into, std::size_t count) {
    if (position > static_cast<std::uint64_t>(INT64_MAX)) {
        return -1;
    }
    if (count > largestRead) {
        count = largestRead;
    }
    ssize_t got;
    do {
        got = pread(Descriptor(handle), into, count, static_cast<off_t>(position));
    } while (got < 0 && errno == EINTR);
    return got;
}

std::int64_t ReadNext(NativeHandle handle, void* into, std::size_t count) {
    if (count > largestRead) {
        count = largestRead;
    }
    ssize_t got;
    do {
        got = read(Descriptor(handle), into, count);
    } while (got < 0 && errno == EINTR);
    return got;
}

void Close(NativeHandle handle) {
    close(Descriptor(handle));
}

}  // namespace quorvex::native
