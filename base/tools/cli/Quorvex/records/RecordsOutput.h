// The files the tool writes, records and reports alike, opened and committed with the
// failures the tool reports for them. The file itself is the platform's OutputFile: it
// replaces the target only once every byte is written (see platform/OutputFile.h).
#pragma once

#include "platform/OutputFile.h"
#include "readers/Failure.h"

namespace quorvex {

// Opens output on path.
[[nodiscard]] ReadResult OpenOutput(OutputFile& output, const char* path);

// Writes out what output's stream still buffers: a write or the flush that failed fails
// now, before anything is committed, with the message the commit would give.
[[nodiscard]] ReadResult FlushOutput(OutputFile& output);

// Commits output: a failed write, flush or replacement fails, the target as it was.
[[nodiscard]] ReadResult CommitOutput(OutputFile& output);

}  // namespace quorvex
