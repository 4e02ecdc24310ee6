// The floor a run is measured against: the least work that hashes the same bytes, done
// with the plain one-at-a-time loop.
//
//   quorvex_hash_floor ranges FILE RANGES  reads every range of RANGES (pairs of host-order
//                                          64-bit file offset and length, as the workload
//                                          generator writes them) from FILE with one
//                                          positioned read into one buffer, and hashes it
//   quorvex_hash_floor file FILE           reads FILE in 1 MiB blocks and hashes it whole,
//                                          printing the hash as the file-hash mode does
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "PlainHash.h"
#include "records/CodeHash.h"

namespace {

using quorvex::HashSeed;
using quorvex::bench::PlainFinish;
using quorvex::bench::PlainMixBytes;

bool ReadAt(int fd, unsigned char* into, std::size_t count, off_t at) {
    while (count > 0) {
        ssize_t got = ::pread(fd, into, count, at);
        if (got <= 0) {
            return false;
        }
        into += got;
        count -= static_cast<std::size_t>(got);
        at += got;
    }
    return true;
}

int HashRanges(const char* path, const char* rangesPath) {
    std::FILE* rangesFile = std::fopen(rangesPath, "rb");
    if (rangesFile == nullptr) {
        std::printf("cannot open %s\n", rangesPath);
        return 1;
    }
    std::vector<std::uint64_t> ranges;
    std::uint64_t pair[2];
    while (std::fread(pair, sizeof pair, 1, rangesFile) == 1) {
        ranges.insert(ranges.end(), pair, pair + 2);
    }
    std::fclose(rangesFile);
    int fd = ::open(path, O_RDONLY);
    if (fd < 0) {
        std::printf("cannot open %s\n", path);
        return 1;
    }
    std::vector<unsigned char> buffer;
    std::uint32_t combined = 0;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < ranges.size(); i += 2) {
        std::size_t length = static_cast<std::size_t>(ranges[i + 1]);
        if (buffer.size() < length) {
            buffer.resize(length * 2);
        }
        if (!ReadAt(fd, buffer.data(), length, static_cast<off_t>(ranges[i]))) {
            std::printf("cannot read %s\n", path);
            ::close(fd);
            return 1;
        }
        combined ^= PlainFinish(PlainMixBytes(HashSeed, buffer.data(), buffer.data() + length));
        total += length;
    }
    ::close(fd);
    std::printf("%zu ranges, %llu bytes, hashes combined 0x%08x\n", ranges.size() / 2,
                static_cast<unsigned long long>(total), combined);
    return 0;
}

int HashFile(const char* path) {
    int fd = ::open(path, O_RDONLY);
    if (fd < 0) {
        std::printf("cannot open %s\n", path);
        return 1;
    }
    std::vector<unsigned char> block(1 << 20);
    std::uint32_t state = HashSeed;
    for (;;) {
        ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0) {
            std::printf("cannot read %s\n", path);
            ::close(fd);
            return 1;
        }
        if (got == 0) {
            break;
        }
        state = PlainMixBytes(state, block.data(), block.data() + got);
    }
    ::close(fd);
    std::printf("CRC for \"%s\" is:\n0x%08x\n", path, PlainFinish(state));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "ranges") == 0) {
        return HashRanges(argv[2], argv[3]);
    }
    if (argc == 3 && std::strcmp(argv[1], "file") == 0) {
        return HashFile(argv[2]);
    }
    std::printf("usage: %s ranges FILE RANGES | file FILE\n", argv[0]);
    return 2;
}
