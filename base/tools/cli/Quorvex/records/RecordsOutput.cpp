#include "records/RecordsOutput.h"

#include <cstdio>

namespace quorvex {

ReadResult OpenOutput(OutputFile& output, const char* path) {
    if (!output.Open(path)) {
        return FailInput("Failed to open output file '%s'\n", path);
    }
    return std::nullopt;
}

namespace {

ReadResult FailWrite(const OutputFile& output) {
    return FailInput("Failed to write output file '%s'\n", output.Path().c_str());
}

}  // namespace

ReadResult FlushOutput(OutputFile& output) {
    std::FILE* stream = output.Stream();
    const bool written = std::ferror(stream) == 0;
    if (std::fflush(stream) != 0 || !written) {
        return FailWrite(output);
    }
    return std::nullopt;
}

ReadResult CommitOutput(OutputFile& output) {
    if (!output.Commit()) {
        return FailWrite(output);
    }
    return std::nullopt;
}

ReadResult DiscardOutput(OutputFile& output) {
    output.Discard();
    return FailWrite(output);
}

}  // namespace quorvex
