// Which file a path names, to tell whether two paths reach the same file, whatever links,
// folders or spellings lie between them. Nothing is read or written: POSIX looks the path
// up with stat, which follows links; Windows opens the file without asking for access to
// its contents and takes the volume serial number and the file index that
// GetFileInformationByHandle gives, then closes it. Windows does not open a path in the
// device namespace (\\.\ at its start: pipes and devices), since opening a pipe's name
// connects to it; such a path is not found.
#pragma once

#include <cstdint>
#include <string>

namespace quorvex {

struct FileIdentity {
    bool found = false;            // false: nothing could be looked at under the path
    bool characterDevice = false;  // POSIX: S_ISCHR; Windows: FILE_TYPE_CHAR (NUL, CON)
    std::uint64_t device = 0;      // POSIX: st_dev; Windows: the volume serial number
    std::uint64_t file = 0;        // POSIX: st_ino; Windows: the file index
};

FileIdentity IdentifyFile(const char* path);

// Whether two found files are one file.
inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.found && b.found && a.device == b.device && a.file == b.file;
}

// Where a file that need not be there yet is named: the folder its last name is in, and
// that name. Two paths whose folders are one folder and whose last names are one name
// (POSIX: the same bytes; Windows: the same ignoring case, as its file systems compare
// names) name one file, whether or not it exists.
struct FilePlace {
    FileIdentity folder;
    std::string name;  // the path's last part, after its last separator
};

FilePlace PlaceOfFile(const char* path);

bool SamePlace(const FilePlace& a, const FilePlace& b);

}  // namespace quorvex
