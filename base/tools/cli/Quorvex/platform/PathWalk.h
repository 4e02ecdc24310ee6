// The output path resolved as the kernel resolves it on open, one name at a time from a
// folder held open, so that what is checked on the way is what is used afterwards: each
// folder is opened (O_PATH, never following a link) relative to the one before, each
// link is read relative to the folder it is in, and the result is the last folder, still
// open, with the last name in it. No absolute path is rebuilt, so a working folder deeper
// than PATH_MAX is no obstacle. POSIX only; OutputTargetPosix.cpp and its tests use it.
//
// As the kernel does, the walk fails on a missing folder or a file used as one on the
// way (a link whose text ends in "/" or "/." demands a folder), and on more than
// maxLinks links. Beyond the kernel, it refuses a link in a sticky folder that everyone
// may write to (/tmp) unless the link belongs to the user running the tool or to the
// folder's owner: the rule the kernel applies when fs.protected_symlinks is set, kept
// here whatever that setting. In the same way it refuses, as the last name, a FIFO or a
// regular file in a sticky folder that the group or everyone may write to unless it
// belongs to that user or to the folder's owner: the rule of fs.protected_fifos and
// fs.protected_regular at their strictest (2), which the kernel applies only to an open
// that may create the file.
#pragma once

#include <sys/stat.h>

#include <string>

namespace quorvex::native {

// How many symbolic links one path may pass through, as the kernel allows.
inline constexpr int maxLinks = 40;

// What a path leads to.
struct WalkedPath {
    enum Kind {
        Missing,     // a name that does not exist (yet) in an existing folder
        Existing,    // a name in a folder; info says what it is (a link is never the result)
        Descriptor,  // an entry of this process's descriptor folder: descriptor is open
    } kind = Missing;
    int folder = -1;   // Missing, Existing: the folder holding name (O_PATH); the caller closes it
    std::string name;  // Missing, Existing: the last name, a single part
    struct stat info {};  // Existing: the file as the walk saw it, not followed
    int descriptor = -1;  // Descriptor: the descriptor's number
};

// Resolves path (neither empty, nor ending in a folder part: "/", "." or "..") from the
// working folder, or from the root when it begins with "/". Fails with errno set
// (ENOENT, ENOTDIR, ELOOP, EISDIR when the path ends at a folder, EACCES for a link, FIFO
// or file the shared-folder rules refuse), leaving nothing open.
bool WalkPath(const std::string& path, WalkedPath& walked);

}  // namespace quorvex::native
