// Standard streams on POSIX: descriptors 0, 1 and 2.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/StandardStreams.h"

namespace quorvex {
namespace {

// Which of descriptors 0, 1 and 2 were closed at start.
bool closedAtStart[3] = {false, false, false};

bool IsClosed(int descriptor) {
    return fcntl(descriptor, F_GETFD) == -1 && errno == EBADF;
}

}  // namespace

void ReserveStandardStreams() {
    // A write beyond the file size limit (ulimit -f) then fails, and is reported as the
    // write failure it is, rather than ending the process by SIGXFSZ with part of a file
    // written: the output file's, or standard output's when it is a file.
    signal(SIGXFSZ, SIG_IGN);
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (!IsClosed(descriptor)) {
            continue;
        }
        closedAtStart[descriptor] = true;
        // open gives the lowest free number, which is this one, as the lower ones are open.
        int opened = open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened >= 0 && opened != descriptor) {
            dup2(opened, descriptor);
            close(opened);
        }
    }
}

bool ReservedAtStart(int descriptor) {
    return descriptor >= STDIN_FILENO && descriptor <= STDERR_FILENO && closedAtStart[descriptor];
}

bool FinishStandardOutput() {
    bool flushed = std::fflush(stdout) == 0;
    return flushed && std::ferror(stdout) == 0 && !closedAtStart[STDOUT_FILENO];
}

}  // namespace quorvex
