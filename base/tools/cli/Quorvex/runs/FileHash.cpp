#include "runs/FileHash.h"

#include <cstdio>
#include <vector>

#include "platform/InputFile.h"
#include "readers/TextFile.h"
#include "records/CodeHash.h"

namespace quorvex {

RunOutcome PrintFileHash(const char* path) {
    // Read in blocks and hash as the bytes arrive: the result equals hashing the whole
    // file at once, and memory stays constant whatever the file's size. A block of 256 KiB
    // fits a core's second-level cache, so the system's copy into it and the hash that
    // reads it back both stay there; with 1 MiB blocks the copy spills to memory.
    constexpr std::size_t blockSize = std::size_t{256} << 10;
    InputFile input;
    if (!OpenInputFile(path, input)) {
        return EndRun(FailStep(RunOutcome::FileUnreadable, OpenFailure(path)));
    }
    std::vector<unsigned char> block(blockSize);
    std::uint32_t state = HashSeed;
    bool failed = false;
    for (;;) {
        std::size_t got = ReadInputNext(input, block.data(), block.size(), failed);
        state = MixHashBytes(state, block.data(), block.data() + got);
        if (got < block.size()) {
            break;
        }
    }
    CloseInputFile(input);
    if (failed) {
        return EndRun(FailStep(RunOutcome::FileUnreadable, OpenFailure(path)));
    }
    std::printf("CRC for \"%s\" is:\n0x%08x\n", path, FinishHash(state));
    return RunOutcome::Succeeded;
}

}  // namespace quorvex
