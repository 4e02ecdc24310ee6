/*
 * Pairs each failed open or commit of an output target with a printed message, and hands the
 * target to discarding on destruction.
 */
#include "records/OutputFile.h"

#include <cstdio>

namespace quorvex {

OutputFile::~OutputFile() {
    DiscardOutputTarget(target_);
}

bool OutputFile::Open(const char* path) {
    path_ = path;
    if (!OpenOutputTarget(path, target_)) {
        std::printf("Failed to open output file '%s'\n", path);
        return false;
    }
    return true;
}

bool OutputFile::Commit() {
    // A null stream fails without a message, unlike a failed commit.
    if (target_.stream == nullptr) {
        return false;
    }
    if (!CommitOutputTarget(target_)) {
        std::printf("Failed to write output file '%s'\n", path_.c_str());
        return false;
    }
    return true;
}

}  // namespace quorvex
