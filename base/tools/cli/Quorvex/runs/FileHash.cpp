#include "runs/FileHash.h"

#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "readers/TextFile.h"
#include "records/CodeHash.h"

namespace quorvex {

RunOutcome PrintFileHash(const char* path) {
    // Read in blocks and hash as the bytes arrive: the result equals hashing the whole
    // file at once, and memory stays constant whatever the file's size.
    constexpr std::size_t blockSize = 1 << 20;
    std::FILE* stream = std::fopen(path, "rb");
    struct stat info;
    if (stream == nullptr) {
        PrintOpenFailure(path);
        return RunOutcome::FileUnreadable;
    }
    if (fstat(fileno(stream), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(stream);
        PrintOpenFailure(path);
        return RunOutcome::FileUnreadable;
    }
    std::setvbuf(stream, nullptr, _IONBF, 0);
    std::vector<unsigned char> block(blockSize);
    std::uint32_t state = HashSeed;
    for (;;) {
        std::size_t got = std::fread(block.data(), 1, block.size(), stream);
        state = MixHashBytes(state, block.data(), block.data() + got);
        if (got < block.size()) {
            break;
        }
    }
    bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    if (failed) {
        PrintOpenFailure(path);
        return RunOutcome::FileUnreadable;
    }
    std::printf("CRC for \"%s\" is:\n0x%08x\n", path, FinishHash(state));
    return RunOutcome::Succeeded;
}

}  // namespace quorvex
