// Writing an output file without ever leaving a damaged one behind. A regular target is
// written to a temporary file in its directory and renamed over it only once every byte
// is written and the file closed; the replacement keeps the old file's permission bits, a
// new file gets those fopen would give it, and a symbolic link stays while the file it
// names is replaced. A target that is not a regular file (a device, a pipe), or one in a
// directory where no temporary file can be made, is written directly.
#pragma once

#include <cstdio>
#include <string>

namespace quorvex {

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // an output never committed is discarded; the target stays as it was

    // Opens path for writing. Refuses what fopen(path, "wb") would refuse (a directory, a
    // file that is not writable, a missing directory), printing
    // "Failed to open output file '%s'\n".
    bool Open(const char* path);

    // The stream to write to; valid between Open and Commit.
    std::FILE* Stream() const { return stream_; }

    // Flushes and closes the stream and puts the file in place. Fails, printing
    // "Failed to write output file '%s'\n", when any write, the flush, the close or the
    // rename failed; the target is then left as it was before Open.
    bool Commit();

  private:
    void Discard();

    std::string path_;       // the target as typed
    std::string tempPath_;   // empty when the target is written directly
    std::string finalPath_;  // where the temporary file is renamed to
    std::FILE* stream_ = nullptr;
};

}  // namespace quorvex
