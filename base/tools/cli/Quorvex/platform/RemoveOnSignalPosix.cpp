// Removal on signals, POSIX. The handler only calls unlinkat, signal and raise, which are
// async-signal-safe, on a name copied into static storage before the handler may see it.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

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

int watchedFolder = -1;
char watchedName[NAME_MAX + 1];
volatile sig_atomic_t watching = 0;

sigset_t heldFrom;  // the mask before the hold

void RemoveWatchedAndEnd(int signalNumber) {
    if (watching != 0) {
        unlinkat(watchedFolder, watchedName, 0);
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
    if (name.size() >= sizeof watchedName) {
        return;
    }
    std::memcpy(watchedName, name.c_str(), name.size() + 1);
    watchedFolder = folder;
    watching = 1;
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

void ForgetRemoval() {
    watching = 0;
}

}  // namespace quorvex::native
