#include "platform/FileIdentity.h"

#include <sys/stat.h>

namespace quorvex {

FileIdentity IdentifyFile(const char* path) {
    FileIdentity identity;
    struct stat info {};
    if (stat(path, &info) != 0) {
        return identity;
    }
    identity.found = true;
    identity.characterDevice = S_ISCHR(info.st_mode);
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.file = static_cast<std::uint64_t>(info.st_ino);
    return identity;
}

}  // namespace quorvex
