// UTF-8 and UTF-16 conversion and long-path names: MultiByteToWideChar,
// WideCharToMultiByte, GetFullPathNameW.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cwchar>

#include "platform/WidePath.h"

namespace quorvex::native {
namespace {

// The longest full path every interface takes without the prefix: MAX_PATH less the 12
// characters CreateDirectoryW keeps for an 8.3 file name inside the folder.
constexpr std::size_t longestPlainPath = MAX_PATH - 12;

}  // namespace

std::wstring WideFromUtf8(const char* text) {
    int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 1) {
        return std::wstring();
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length) - 1);  // without the terminator
    return wide;
}

std::string Utf8FromWide(const wchar_t* text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) {
        return std::string();
    }
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(length) - 1);
    return utf8;
}

std::wstring SystemPath(const std::wstring& path) {
    if (path.empty() || path.rfind(L"\\\\?\\", 0) == 0) {
        return path;
    }
    // A short relative name can still make a long full path in a deep working folder.
    DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) {
        return path;
    }
    std::wstring full(length, L'\0');
    length = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    full.resize(length);
    if (full.size() < longestPlainPath || full.rfind(L"\\\\.\\", 0) == 0) {
        return path;  // short enough as typed, or a device
    }
    if (full.rfind(L"\\\\", 0) == 0) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

std::wstring SystemPath(const char* path) {
    return SystemPath(WideFromUtf8(path));
}

}  // namespace quorvex::native
