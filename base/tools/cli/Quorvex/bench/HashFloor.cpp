// The floors a run is measured against: the least work that hashes the same bytes, done
// with the plain one-at-a-time loop.
//
//   quorvex_hash_floor ranges FILE RANGES  for each range of RANGES in turn (pairs of
//                                          host-order 64-bit file offset and length, in
//                                          list order, as the workload generator writes
//                                          them): one positioned read of exactly its bytes
//                                          from FILE into one reused buffer, then the plain
//                                          loop over them; the floor of a generation run
//   quorvex_hash_floor mapped FILE         maps FILE and runs the plain loop over all of
//                                          its bytes, printing the hash as the file-hash
//                                          mode does; the floor of -crc
//   quorvex_hash_floor file FILE           the same with reads of 1 MiB blocks
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <memory>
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
    // One buffer for every range, as long as the longest; never zero-filled.
    std::uint64_t longest = 0;
    for (std::size_t i = 1; i < ranges.size(); i += 2) {
        longest = std::max(longest, ranges[i]);
    }
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[longest + 1]);
    std::uint32_t combined = 0;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < ranges.size(); i += 2) {
        std::size_t length = static_cast<std::size_t>(ranges[i + 1]);
        if (!ReadAt(fd, buffer.get(), length, static_cast<off_t>(ranges[i]))) {
            std::printf("cannot read %s\n", path);
            ::close(fd);
            return 1;
        }
        combined ^= PlainFinish(PlainMixBytes(HashSeed, buffer.get(), buffer.get() + length));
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

int HashMapped(const char* path) {
    int fd = ::open(path, O_RDONLY);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        std::printf("cannot open %s\n", path);
        return 1;
    }
    std::size_t size = static_cast<std::size_t>(info.st_size);
    std::uint32_t state = HashSeed;
    if (size != 0) {
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) {
            std::printf("cannot map %s\n", path);
            ::close(fd);
            return 1;
        }
        const auto* bytes = static_cast<const unsigned char*>(mapped);
        state = PlainMixBytes(state, bytes, bytes + size);
        ::munmap(mapped, size);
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
    if (argc == 3 && std::strcmp(argv[1], "mapped") == 0) {
        return HashMapped(argv[2]);
    }
    std::printf("usage: %s ranges FILE RANGES | mapped FILE | file FILE\n", argv[0]);
    return 2;
}
