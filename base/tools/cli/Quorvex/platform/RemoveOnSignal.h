// Removing a temporary file this run made when the process is ended from outside, before
// it ends as it would have: on POSIX by the signals whose default action ends a process,
// on Windows by the console's control events (Ctrl+C, Ctrl+Break, the console closed,
// log off, shut down). Every file watched and not yet forgotten is removed: a run that
// writes several outputs holds a temporary file for each until all are committed. Only
// platform/ includes this header; OutputFile uses it for its named temporary files.
//
// What ends a process without asking (kill -9, TerminateProcess) cannot be watched for.
#pragma once

#include <cstddef>
#include <string>

namespace quorvex::native {

// Installs, once for the process, what removes the watched file: on POSIX a handler for
// every signal that would end the process (those not ignored), which removes every file
// watched, gives the signal its default action back and raises it again; on
// Windows the console control handler. Call it before a file that may be watched is made,
// so that watching, which may come just before the file is renamed, makes no system call.
void PrepareRemoval();

// How many files can be watched at once with room made for them by PrepareRemoval; more
// are watched too, with room made as they come.
inline constexpr std::size_t watchedWithoutAllocation = 16;

// Holds back whatever removes the watched file while it lives (POSIX: every signal is
// blocked, and one that arrives meanwhile is handled when the hold ends; Windows: the
// control handler waits), so that a file is watched from the moment it exists, never
// before, and forgotten only once it is gone. Holds do not nest.
class RemovalHeld {
  public:
    RemovalHeld();
    ~RemovalHeld();
    RemovalHeld(const RemovalHeld&) = delete;
    RemovalHeld& operator=(const RemovalHeld&) = delete;
};

#ifdef _WIN32
// Watches the file at path (a full path), which this run has just made, beside any
// others watched. Call it while held, after PrepareRemoval.
void RemoveOnSignal(const std::wstring& path);
#else
// Watches the file name in the folder open as folder, which this run has just made,
// beside any others watched. Call it while held, after PrepareRemoval; up to
// watchedWithoutAllocation files at once it allocates nothing.
void RemoveOnSignal(int folder, const std::string& name);
#endif

// Stops watching the file made under temporaryName, as OutputTarget holds it (POSIX: its
// name in its folder; Windows: its full path, in UTF-8); call it while held. The names
// come from one generator, so no two files this run watches share one.
void ForgetRemoval(const std::string& temporaryName);

}  // namespace quorvex::native
