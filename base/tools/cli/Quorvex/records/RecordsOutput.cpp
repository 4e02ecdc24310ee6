#include "records/RecordsOutput.h"

namespace quorvex {

ReadResult OpenOutput(OutputFile& output, const char* path) {
    if (!output.Open(path)) {
        return FailInput("Failed to open output file '%s'\n", path);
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
