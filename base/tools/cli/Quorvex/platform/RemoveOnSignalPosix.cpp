// Removal on signals, POSIX. The handler only calls unlinkat, the calls that give a signal
// its default action back (sigaction, or on Linux the system call itself), getpid and
// kill, which are async-signal-safe, on names copied into storage of this file before the
// handler may see them; that storage changes only while every signal is held back.
//
// Linux: the signals from the kernel's first real-time signal (32) up to the C library's
// SIGRTMIN end the process by default too, but the C library keeps them for its threads
// (cancelling one, and giving every thread new user or group ids): sigaction refuses
// them and sigfillset leaves them out. This tool runs one thread and never changes its
// ids, so nothing of the C library waits for them here, and they are taken through the
// system calls themselves: the handler the C library installed for an ordinary signal,
// copied as the kernel holds it, and every signal blocked while removal is held.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

#include <cstddef>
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

// A file watched: its folder and its name.
struct WatchedFile {
    int folder;
    char name[NAME_MAX + 1];
};

// Changed only while held, when no handler can run: the handler reads it whole.
std::vector<WatchedFile> watchedFiles;

sigset_t heldFrom;  // the mask before the hold

#if defined(__linux__) && defined(SIGRTMIN)
// The kernel's first real-time signal, on every architecture.
constexpr int firstKernelSignal = 32;

// The size of the kernel's signal set, which rt_sigaction and rt_sigprocmask are told.
constexpr std::size_t kernelSetSize = _NSIG / 8;
static_assert(sizeof(sigset_t) >= kernelSetSize);

// Room for the kernel's struct sigaction, whose layout differs between architectures: it
// is only ever copied whole, or compared with all zero bytes, which is the default action
// with no flags, as a process starts with every signal it does not ignore.
struct KernelAction {
    unsigned long words[16];
};

long KernelSigaction(int signalNumber, const KernelAction* action, KernelAction* previous) {
    return syscall(SYS_rt_sigaction, signalNumber, action, previous, kernelSetSize);
}

bool IsDefaultAction(const KernelAction& action) {
    for (unsigned long word : action.words) {
        if (word != 0) {
            return false;
        }
    }
    return true;
}

// Gives the signals the C library keeps, where they have their default action, the
// handler as the kernel holds it for installedFor, a signal this run has just given it
// through sigaction (the C library's return from a handler with it).
void InstallForKeptSignals(int installedFor) {
    KernelAction installed{};
    if (KernelSigaction(installedFor, nullptr, &installed) != 0) {
        return;
    }
    for (int signalNumber = firstKernelSignal; signalNumber < SIGRTMIN; ++signalNumber) {
        KernelAction previous{};
        if (KernelSigaction(signalNumber, nullptr, &previous) == 0 && IsDefaultAction(previous)) {
            KernelSigaction(signalNumber, &installed, nullptr);
        }
    }
}

void RestoreDefaultAction(int signalNumber) {
    const KernelAction none{};
    KernelSigaction(signalNumber, &none, nullptr);
}

void BlockEverySignal(sigset_t& previous) {
    sigset_t all;
    std::memset(&all, 0xff, sizeof all);  // the kernel leaves SIGKILL and SIGSTOP out
    syscall(SYS_rt_sigprocmask, SIG_BLOCK, &all, &previous, kernelSetSize);
}

void SetSignalMask(const sigset_t& mask) {
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &mask, nullptr, kernelSetSize);
}
#else
void InstallForKeptSignals(int) {}

void RestoreDefaultAction(int signalNumber) {
    signal(signalNumber, SIG_DFL);
}

void BlockEverySignal(sigset_t& previous) {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
}

void SetSignalMask(const sigset_t& mask) {
    sigprocmask(SIG_SETMASK, &mask, nullptr);
}
#endif

void RemoveWatchedAndEnd(int signalNumber) {
    for (const WatchedFile& file : watchedFiles) {
        unlinkat(file.folder, file.name, 0);
    }
    RestoreDefaultAction(signalNumber);
    kill(getpid(), signalNumber);  // delivered once this handler returns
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
    BlockEverySignal(heldFrom);
}

RemovalHeld::~RemovalHeld() {
    SetSignalMask(heldFrom);
}

void PrepareRemoval() {
    // Installed once for the process: with nothing watched, the handler ends the process
    // just as the default action would. A signal the process ignores stays ignored.
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    watchedFiles.reserve(watchedWithoutAllocation);
    int installedFor = 0;
    ForEachEndingSignal([&](int signalNumber) {
        struct sigaction handler {};
        handler.sa_handler = RemoveWatchedAndEnd;
        sigemptyset(&handler.sa_mask);
        struct sigaction previous {};
        if (sigaction(signalNumber, &handler, &previous) != 0) {
            return;
        }
        if (previous.sa_handler != SIG_DFL) {
            sigaction(signalNumber, &previous, nullptr);
        } else if (installedFor == 0) {
            installedFor = signalNumber;
        }
    });
    if (installedFor != 0) {
        InstallForKeptSignals(installedFor);
    }
}

void RemoveOnSignal(int folder, const std::string& name) {
    WatchedFile file{folder, {}};
    if (name.size() >= sizeof file.name) {
        return;
    }
    std::memcpy(file.name, name.c_str(), name.size() + 1);
    watchedFiles.push_back(file);
}

void ForgetRemoval(const std::string& temporaryName) {
    std::erase_if(watchedFiles,
                  [&temporaryName](const WatchedFile& file) { return temporaryName == file.name; });
}

}  // namespace quorvex::native
