// Standard streams on Windows: the standard handles. A file the tool opens never takes
// the place of one (the C runtime keeps descriptors 0, 1 and 2 for them even when the
// process was started without them), so there is nothing to reserve, only to remember.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>

#include "platform/StandardStreams.h"

namespace quorvex {
namespace {

bool outputClosedAtStart = false;

}  // namespace

void ReserveStandardStreams() {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    outputClosedAtStart = output == nullptr || output == INVALID_HANDLE_VALUE;
}

bool FinishStandardOutput() {
    bool flushed = std::fflush(stdout) == 0;
    return flushed && std::ferror(stdout) == 0 && !outputClosedAtStart;
}

}  // namespace quorvex
