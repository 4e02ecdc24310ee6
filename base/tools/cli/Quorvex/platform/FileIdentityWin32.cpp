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

}  // namespace quorvex
