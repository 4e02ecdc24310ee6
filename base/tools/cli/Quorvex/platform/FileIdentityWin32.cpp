#include "platform/FileIdentity.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/WidePath.h"

namespace quorvex {

FileIdentity IdentifyFile(const char* path) {
    FileIdentity identity;
    if (std::strncmp(path, "\\\\.\\", 4) == 0 || std::strncmp(path, "//./", 4) == 0) {
        return identity;
    }
    const std::wstring name = native::SystemPath(path);
    // No access to the contents is asked for, and every kind of sharing is allowed, so that
    // a file held open by another program can be looked at too; a folder needs the backup
    // semantics flag to be opened at all.
    HANDLE handle =
        CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return identity;
    }
    if (GetFileType(handle) == FILE_TYPE_CHAR) {
        identity.found = true;
        identity.characterDevice = true;
    } else {
        BY_HANDLE_FILE_INFORMATION information;
        if (GetFileInformationByHandle(handle, &information) != 0) {
            identity.found = true;
            identity.device = information.dwVolumeSerialNumber;
            identity.file = static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 |
                            information.nFileIndexLow;
        }
    }
    CloseHandle(handle);
    return identity;
}

FilePlace PlaceOfFile(const char* path) {
    const std::string text = path;
    const std::string::size_type separator = text.find_last_of("\\/");
    FilePlace place;
    if (separator != std::string::npos) {
        // "\\name" and "C:\\name" are in the root folder, which keeps its separator.
        const bool root = separator == 0 || (separator == 2 && text[1] == ':');
        place.folder = IdentifyFile(text.substr(0, root ? separator + 1 : separator).c_str());
        place.name = text.substr(separator + 1);
    } else if (text.size() >= 2 && text[1] == ':') {
        // "C:name": in the drive's current folder.
        place.folder = IdentifyFile(text.substr(0, 2).append(".").c_str());
        place.name = text.substr(2);
    } else {
        place.folder = IdentifyFile(".");
        place.name = text;
    }
    return place;
}

bool SamePlace(const FilePlace& a, const FilePlace& b) {
    if (!SameFile(a.folder, b.folder)) {
        return false;
    }
    const std::wstring first = native::WideFromUtf8(a.name.c_str());
    const std::wstring second = native::WideFromUtf8(b.name.c_str());
    return CompareStringOrdinal(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                                static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace quorvex
