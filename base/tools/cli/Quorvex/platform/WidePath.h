// Text and paths for the wide-character interfaces of Windows. The tool keeps every text,
// file names included, as UTF-8; these convert at the boundary. Only *Win32.cpp files
// include this header.
#pragma once

#include <string>

namespace quorvex::native {

// UTF-8 to UTF-16 and back. Bytes that are not UTF-8 become U+FFFD, as the system itself
// converts them.
std::wstring WideFromUtf8(const char* text);
std::string Utf8FromWide(const wchar_t* text);

// The name under which the wide file interfaces open the file at the UTF-8 path: the path
// as typed when it is short enough for every interface, otherwise its full form with the
// \\?\ prefix (\\?\UNC\ for a share), which lifts the classic 260-character limit. A
// reserved device name (NUL, CON, ...) is never prefixed, since the prefix would make it
// an ordinary file name.
std::wstring SystemPath(const char* path);

// The same for a path that is already UTF-16.
std::wstring SystemPath(const std::wstring& path);

}  // namespace quorvex::native
