/*
 * Looks paths up with stat and tells files apart by their device and inode pair. A place rests on
 * its folder's identity, so its last name need not exist.
 */
#include "platform/FileIdentity.h"

#include <sys/stat.h>

#include <string>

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

FilePlace PlaceOfFile(const char* path) {
    const std::string text = path;
    const std::string::size_type separator = text.find_last_of('/');
    FilePlace place;
    if (separator == std::string::npos) {
        place.folder = IdentifyFile(".");
        place.name = text;
    } else {
        // For "/a" the text before the separator is empty, which stat would not find, so the root
        // is named outright; "d/a" gives folder "d" and name "a".
        place.folder = IdentifyFile(separator == 0 ? "/" : text.substr(0, separator).c_str());
        place.name = text.substr(separator + 1);
    }
    return place;
}

bool SamePlace(const FilePlace& a, const FilePlace& b) {
    return SameFile(a.folder, b.folder) && a.name == b.name;
}

}  // namespace quorvex
