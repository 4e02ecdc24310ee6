// Removal on console control events, Windows. The handler runs on a thread of its own,
// which the system starts for the event; it takes the same lock as a hold, so it never
// sees a name before the file was made by this run, nor misses a file this run made.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cwchar>
#include <string>

#include "platform/RemoveOnSignal.h"

namespace quorvex::native {
namespace {

SRWLOCK removalLock = SRWLOCK_INIT;
wchar_t watchedPath[32768];
bool watching = false;  // read and written under removalLock

BOOL WINAPI RemoveWatchedOnStop(DWORD) {
    AcquireSRWLockExclusive(&removalLock);
    if (watching) {
        // The file is open with FILE_SHARE_DELETE, so it can be marked for deletion now
        // and goes when the process ends, whatever it was doing.
        DeleteFileW(watchedPath);
    }
    ReleaseSRWLockExclusive(&removalLock);
    return FALSE;  // let the system's default handling end the process
}

}  // namespace

RemovalHeld::RemovalHeld() {
    AcquireSRWLockExclusive(&removalLock);
}

RemovalHeld::~RemovalHeld() {
    ReleaseSRWLockExclusive(&removalLock);
}

void PrepareRemoval() {
    static const bool installed = SetConsoleCtrlHandler(RemoveWatchedOnStop, TRUE) != 0;
    static_cast<void>(installed);
}

void RemoveOnSignal(const std::wstring& path) {
    if (path.size() < sizeof watchedPath / sizeof watchedPath[0]) {
        std::wmemcpy(watchedPath, path.c_str(), path.size() + 1);
        watching = true;
    }
}

void ForgetRemoval() {
    watching = false;
}

}  // namespace quorvex::native
