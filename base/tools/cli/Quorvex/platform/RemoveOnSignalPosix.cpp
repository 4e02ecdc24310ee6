// Removal on signals, POSIX. The handler only calls unlinkat, signal and raise, which are
// async-signal-safe, on names copied into storage of this file before the handler may see
// them; that storage changes only while every signal is held back.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/RemoveOnSignal.h"

namespace quorvex::native {
namespace {

// The signals whose default action ends the process, but for SIGKILL and SIGSTOP, which
// cannot be caught, and SIGXFSZ, which the tool ignores from its start. The
// real-time signals, which end the process too, are added at run time.
constexpr int endingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGSEGV,
    SIGUSR1,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// A file watched: its folder and its name, copied where the handler may read it.
struct WatchedFile {
    int folder;
    char name[NAME_MAX + 1];
};

// Changed only while held, when no handler can run: the handler reads it whole.
std::vector<WatchedFile> watchedFiles;

sigset_t heldFrom;  // the mask before the hold

void RemoveWatchedAndEnd(int signalNumber) {
    for (const WatchedFile& file : watchedFiles) {
        unlinkat(file.folder, file.name, 0);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);  // delivered once this handler returns
}

// Calls visit for every ending signal.
template <typename Visit>
void ForEachEndingSignal(Visit visit) {
    for (int signalNumber : endingSignals) {
        visit(signalNumber);
    }
#ifdef SIGRTMIN
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
        visit(signalNumber);
    }
#endif
}

}  // namespace

RemovalHeld::RemovalHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &heldFrom);
}

RemovalHeld::~RemovalHeld() {
    sigprocmask(SIG_SETMASK, &heldFrom, nullptr);
}

void RemoveOnSignal(int folder, const std::string& name) {
    WatchedFile file{folder, {}};
    if (name.size() >= sizeof file.name) {
        return;
    }
    std::memcpy(file.name, name.c_str(), name.size() + 1);
    watchedFiles.push_back(file);
    // Installed once for the process: with nothing watched, the handler ends the process
    // just as the default action would. A signal the process ignores stays ignored.
    static bool installed = false;
    if (!installed) {
        installed = true;
        ForEachEndingSignal([](int signalNumber) {
            struct sigaction handler {};
            handler.sa_handler = RemoveWatchedAndEnd;
            sigemptyset(&handler.sa_mask);
            struct sigaction previous {};
            if (sigaction(signalNumber, &handler, &previous) == 0 &&
                previous.sa_handler != SIG_DFL) {
                sigaction(signalNumber, &previous, nullptr);
            }
        });
    }
}

void ForgetRemoval(const std::string& temporaryName) {
    std::erase_if(watchedFiles,
                  [&temporaryName](const WatchedFile& file) { return temporaryName == file.name; });
}

}  // namespace quorvex::native
