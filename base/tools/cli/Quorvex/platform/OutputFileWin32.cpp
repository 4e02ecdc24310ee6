// Output replacement on Windows: a temporary file beside the target with the old file's
// attributes, FlushFileBuffers, then MoveFileExW with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH. (ReplaceFileW would also keep the old file's permissions, but
// Wine fails it even in the simplest use, so the tests could never cover it.) The console
// control handler of RemoveOnSignal.h removes the temporary file when the run is stopped
// with Ctrl-C, Ctrl-Break or by closing its console.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/NativeOutput.h"
#include "platform/OutputFile.h"
#include "platform/RemoveOnSignal.h"
#include "platform/WidePath.h"

namespace quorvex::native {
namespace {

// The attributes a replacement carries over from the file it replaces.
constexpr DWORD keptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                 FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The folder part of a full path: everything before the last separator.
std::wstring FolderOf(const std::wstring& path) {
    std::wstring::size_type slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

// The full name of an open file with every link and junction on the way resolved, in the
// \\?\ form, or empty.
std::wstring FinalPathOf(HANDLE file) {
    DWORD length = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED);
    if (length == 0) {
        return std::wstring();
    }
    std::wstring path(length, L'\0');
    length = GetFinalPathNameByHandleW(file, path.data(), length, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= path.size()) {
        return std::wstring();
    }
    path.resize(length);
    return path;
}

// The full form of a path that does not exist yet.
std::wstring FullPathOf(const std::wstring& path) {
    DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) {
        return std::wstring();
    }
    std::wstring full(length, L'\0');
    length = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    full.resize(length);
    return full;
}

// Opens target's binary stream, with the output buffer, over an open handle, which the
// stream then owns; closes the handle when that fails.
bool OpenStream(HANDLE file, OutputTarget& target) {
    int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(file);
        return false;
    }
    target.stream = _fdopen(descriptor, "wb");
    if (target.stream == nullptr) {
        _close(descriptor);
        return false;
    }
    return true;
}

// Makes an empty temporary file in folder with the given attributes, watched for
// removal from the moment it exists (and never before: a name another run holds is not
// this run's to remove). Returns its handle and sets path, or INVALID_HANDLE_VALUE.
HANDLE MakeTemporaryFile(const std::wstring& folder, DWORD attributes, std::wstring& path) {
    PrepareRemoval();
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        std::wstring candidate = SystemPath(folder + L"\\" + WideFromUtf8(NextTemporaryName().c_str()));
        RemovalHeld held;
        HANDLE file =
            CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                        nullptr, CREATE_NEW, attributes, nullptr);
        const DWORD error = GetLastError();  // before anything else can change it
        if (file != INVALID_HANDLE_VALUE) {
            RemoveOnSignal(candidate);
            path = candidate;
            return file;
        }
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

bool OpenTarget(const char* path, OutputTarget& target) {
    if (!NamesFile(path, "/\\")) {
        return false;
    }
    std::wstring name = SystemPath(path);
    std::wstring finalPath;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;

    // The target is opened first, as it is, to learn what it is: devices such as NUL
    // answer to any folder and extension, which no test of the name alone gets right.
    HANDLE existing = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        if (GetFileType(existing) != FILE_TYPE_DISK) {
            // A device, the console or a pipe: written directly, after what standard
            // output holds, which may be the same console.
            std::fflush(stdout);
            return OpenStream(existing, target);
        }
        BY_HANDLE_FILE_INFORMATION information;
        bool replaceable = GetFileInformationByHandle(existing, &information) != 0 &&
                           (information.dwFileAttributes &
                            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
        if (replaceable) {
            // Wine cannot give the final name of a file whose path is longer than 260
            // characters (and has no links of the system's own to resolve): the full name
            // as typed is then the file's name.
            finalPath = FinalPathOf(existing);
            if (finalPath.empty()) {
                finalPath = SystemPath(FullPathOf(name));
            }
            attributes = information.dwFileAttributes & keptAttributes;
            if (attributes == 0) {
                attributes = FILE_ATTRIBUTE_NORMAL;
            }
        }
        CloseHandle(existing);
        // A read-only file is refused before anything is made: the replacement would get
        // around the attribute, which the system does not always prevent.
        if (!replaceable || finalPath.empty()) {
            return false;
        }
    } else if (GetLastError() == ERROR_FILE_NOT_FOUND) {
        finalPath = SystemPath(FullPathOf(name));
    } else {
        return false;  // a folder, a missing folder, no right to write, held without sharing
    }

    // Replaced atomically or not at all: when no temporary file can be made beside the
    // target, the target is refused rather than written in place.
    std::wstring temporary;
    HANDLE file = MakeTemporaryFile(FolderOf(finalPath), attributes, temporary);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    target.temporaryName = Utf8FromWide(temporary.c_str());
    target.finalName = Utf8FromWide(finalPath.c_str());
    return OpenStream(file, target);
}

bool SyncTemporary(OutputTarget& target) {
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(target.stream)));
    return FlushFileBuffers(file) != 0;
}

bool ReplaceTarget(OutputTarget& target) {
    return MoveFileExW(WideFromUtf8(target.temporaryName.c_str()).c_str(),
                       WideFromUtf8(target.finalName.c_str()).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void RemoveTemporary(const OutputTarget& target) {
    if (!target.temporaryName.empty()) {
        DeleteFileW(WideFromUtf8(target.temporaryName.c_str()).c_str());
    }
}

void ReleaseTarget(OutputTarget&) {}

std::uint64_t TemporaryNameSeed() {
    LARGE_INTEGER clock;
    QueryPerformanceCounter(&clock);
    return static_cast<std::uint64_t>(clock.QuadPart) ^
           (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32);
}

}  // namespace quorvex::native
