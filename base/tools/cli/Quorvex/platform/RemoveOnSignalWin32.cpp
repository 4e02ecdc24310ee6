// Removal on console control events, Windows. The handler runs on a thread of its own,
// which the system starts for the event; it takes the same lock as a hold, so it never
// sees a name before the file was made by this run, nor misses a file this run made.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>
#include <vector>

#include "platform/RemoveOnSignal.h"
#include "platform/WidePath.h"

namespace quorvex::native {
namespace {

SRWLOCK removalLock = SRWLOCK_INIT;
std::vector<std::wstring> watchedPaths;  // read and written under removalLock

BOOL WINAPI RemoveWatchedOnStop(DWORD) {
    AcquireSRWLockExclusive(&removalLock);
    for (const std::wstring& path : watchedPaths) {
        // The file is open with FILE_SHARE_DELETE, so it can be marked for deletion now
        // and goes when the process ends, whatever it was doing.
        DeleteFileW(path.c_str());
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
    watchedPaths.push_back(path);
}

void ForgetRemoval(const std::string& temporaryName) {
    std::erase(watchedPaths, WideFromUtf8(temporaryName.c_str()));
}

}  // namespace quorvex::native
