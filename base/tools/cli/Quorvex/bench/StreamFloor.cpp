// The floors of the runs that stream records: the least work that prints the same lines or
// writes the same bytes.
//
//   quorvex_stream_floor decode FILE    maps FILE, a records file as the tool writes it
//                                       ("[a,b,c,d,e]," with nothing between), reads each
//                                       record with a plain loop and prints the lines
//                                       -decode prints for it with printf; the floor of
//                                       -decode
//   quorvex_stream_floor write IN OUT   maps IN and writes its bytes to a temporary file
//                                       beside OUT in 256 KiB writes, syncs it and renames
//                                       it to OUT, as the tool commits an output file; with
//                                       IN a dummy run's records, the floor of that run
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "records/CheckRecord.h"

namespace {

using quorvex::ObfuscationMask;

// The bytes of the file at path, mapped; size 0 and null for an empty file.
struct Mapped {
    const char* bytes = nullptr;
    std::size_t size = 0;
};

bool MapFile(const char* path, Mapped& mapped) {
    int fd = ::open(path, O_RDONLY);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        std::printf("cannot open %s\n", path);
        return false;
    }
    mapped.size = static_cast<std::size_t>(info.st_size);
    if (mapped.size != 0) {
        void* at = ::mmap(nullptr, mapped.size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (at == MAP_FAILED) {
            std::printf("cannot map %s\n", path);
            ::close(fd);
            return false;
        }
        mapped.bytes = static_cast<const char*>(at);
    }
    ::close(fd);
    return true;
}

std::int32_t AsSigned(std::uint32_t value) {
    return static_cast<std::int32_t>(value);
}

int Decode(const char* path) {
    Mapped mapped;
    if (!MapFile(path, mapped)) {
        return 1;
    }
    const char* at = mapped.bytes;
    const char* const end = mapped.bytes + mapped.size;
    int index = 0;
    while (at != end && *at == '[') {
        ++at;  // '['
        std::uint32_t field[5];
        for (std::uint32_t& value : field) {
            const bool negative = *at == '-';
            at += negative ? 1 : 0;
            std::uint32_t magnitude = 0;
            for (; *at >= '0' && *at <= '9'; ++at) {
                magnitude = magnitude * 10 + static_cast<std::uint32_t>(*at - '0');
            }
            value = negative ? 0u - magnitude : magnitude;
            ++at;  // ',' or ']'
        }
        ++at;  // the comma after the record
        const std::uint32_t mask = field[3] ^ ObfuscationMask;
        std::printf("Record %d:\n", index++);
        std::printf("Version: 0x%08x (Obfuscated: %d)\n", field[0] ^ mask, AsSigned(field[0]));
        std::printf("Offset:  0x%08x (Obfuscated: %d)\n", field[1] ^ mask, AsSigned(field[1]));
        std::printf("Length:  0x%08x (Obfuscated: %d)\n", field[2] ^ mask, AsSigned(field[2]));
        std::printf("CRC:     0x%08x (Obfuscated: %d)\n", field[3], AsSigned(field[3]));
        std::printf("Flags:   0x%08x (Obfuscated: %d)\n", field[4] ^ mask, AsSigned(field[4]));
        std::printf("\n");
    }
    std::printf("Decoded %d records from '%s'.\n", index, path);
    return 0;
}

int Write(const char* inPath, const char* outPath) {
    Mapped mapped;
    if (!MapFile(inPath, mapped)) {
        return 1;
    }
    const std::string temporary = std::string(outPath) + ".floor-tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::printf("cannot create %s\n", temporary.c_str());
        return 1;
    }
    constexpr std::size_t piece = std::size_t{256} << 10;
    for (std::size_t done = 0; done < mapped.size;) {
        std::size_t want = mapped.size - done < piece ? mapped.size - done : piece;
        ssize_t put = ::write(fd, mapped.bytes + done, want);
        if (put <= 0) {
            std::printf("cannot write %s\n", temporary.c_str());
            ::close(fd);
            return 1;
        }
        done += static_cast<std::size_t>(put);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || std::rename(temporary.c_str(), outPath) != 0) {
        std::printf("cannot commit %s\n", outPath);
        return 1;
    }
    std::printf("wrote %zu bytes\n", mapped.size);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "decode") == 0) {
        return Decode(argv[2]);
    }
    if (argc == 4 && std::strcmp(argv[1], "write") == 0) {
        return Write(argv[2], argv[3]);
    }
    std::printf("usage: %s decode FILE | write IN OUT\n", argv[0]);
    return 2;
}
