/*
 * Turns failures of an output file into ReadResult values, std::nullopt meaning success.
 */
#include "records/RecordsOutput.h"

#include <cstdio>

namespace quorvex {

ReadResult OpenOutput(OutputFile& output, const char* path) {
    if (!output.Open(path)) {
        return FailInput("Failed to open output file '%s'\n", path);
    }
    return std::nullopt;
}

ReadResult FlushOutput(OutputFile& output) {
    std::FILE* stream = output.Stream();
    // The error flag is taken before the flush, which can succeed on an empty buffer after an
    // earlier write failed; the flush runs either way.
    const bool written = std::ferror(stream) == 0;
    if (std::fflush(stream) != 0 || !written) {
        return FailInput("Failed to write output file '%s'\n", output.Path().c_str());
    }
    return std::nullopt;
}

ReadResult CommitOutput(OutputFile& output) {
    if (!output.Commit()) {
        return FailInput("Failed to write output file '%s'\n", output.Path().c_str());
    }
    return std::nullopt;
}

}  // namespace quorvex
