// The records file: an output target (see platform/OutputTarget.h: a file is replaced
// only once fully written, a device or pipe is written directly) with the messages the
// tool prints when it cannot be opened or written.
#pragma once

#include <cstdio>
#include <string>

#include "platform/OutputTarget.h"

namespace quorvex {

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // an output never committed is discarded; the target stays as it was

    // Opens path for writing. Refuses what OpenOutputTarget refuses (a folder, a file that
    // is not writable, a missing folder, a target beside which no temporary file can be
    // made, a link planted in a shared folder), printing
    // "Failed to open output file '%s'\n".
    bool Open(const char* path);

    // The stream to write to; valid between Open and Commit.
    std::FILE* Stream() const { return target_.stream; }

    // Flushes and closes the stream and puts the file in place. Fails, printing
    // "Failed to write output file '%s'\n", when any write, the flush, the close or the
    // replacement failed; the target is then left as it was before Open.
    bool Commit();

  private:
    std::string path_;  // the target as typed
    OutputTarget target_;
};

}  // namespace quorvex
