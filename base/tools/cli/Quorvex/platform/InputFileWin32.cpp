// InputFile's system calls on Windows: CreateFileW, GetFileType, GetFileSizeEx, ReadFile
// (with the position in OVERLAPPED for reads at a position), CloseHandle.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/NativeInput.h"
#include "platform/WidePath.h"

namespace quorvex::native {
namespace {

// ReadFile takes a 32-bit count; larger reads are cut to the largest multiple of 4 KiB.
constexpr std::size_t largestRead = 0xFFFFF000;

HANDLE Handle(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

DWORD ReadCount(std::size_t count) {
    return static_cast<DWORD>(count > largestRead ? largestRead : count);
}

// Whether a failed ReadFile only met the end: of a file read at a position past it, or of
// a pipe whose writer has closed it.
bool AtEnd(DWORD error) {
    return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE;
}

}  // namespace

bool OpenForReading(const char* path, NativeHandle& handle, bool& seekable, std::uint64_t& size) {
    // Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened at all; its
    // attribute is still tested below for file systems that would hand one out.
    HANDLE file = CreateFileW(SystemPath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    seekable = false;
    size = 0;
    if (GetFileType(file) == FILE_TYPE_DISK) {
        BY_HANDLE_FILE_INFORMATION information;
        LARGE_INTEGER length;
        if (!GetFileInformationByHandle(file, &information) ||
            (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            !GetFileSizeEx(file, &length) || length.QuadPart < 0) {
            CloseHandle(file);
            return false;
        }
        seekable = true;
        size = static_cast<std::uint64_t>(length.QuadPart);
    }
    handle = reinterpret_cast<NativeHandle>(file);
    return true;
}

std::int64_t ReadAt(NativeHandle handle, std::uint64_t position, void* into, std::size_t count) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    if (!ReadFile(Handle(handle), into, ReadCount(count), &got, &at)) {
        return AtEnd(GetLastError()) ? 0 : -1;
    }
    return got;
}

std::int64_t ReadNext(NativeHandle handle, void* into, std::size_t count) {
    DWORD got = 0;
    if (!ReadFile(Handle(handle), into, ReadCount(count), &got, nullptr)) {
        return AtEnd(GetLastError()) ? 0 : -1;
    }
    return got;
}

void Close(NativeHandle handle) {
    CloseHandle(Handle(handle));
}

}  // namespace quorvex::native
