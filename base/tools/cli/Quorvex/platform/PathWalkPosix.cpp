// The descriptor walk behind PathWalk.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <string>

#include "platform/PathWalk.h"

namespace quorvex::native {
namespace {

constexpr int folderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folders through which this process sees its own descriptors: /dev/fd, /dev/stdout
// and the like lead to one of them. Their entries are links to what each descriptor has
// open.
constexpr const char* descriptorFolders[] = {"/proc/self/fd", "/proc/thread-self/fd"};

// Whether name can be a descriptor's number (nine digits at most, so it fits an int).
bool IsDescriptorNumber(const std::string& name) {
    return !name.empty() && name.size() <= 9 &&
           name.find_first_not_of("0123456789") == std::string::npos;
}

// Whether folder is this process's descriptor folder, known by what it is rather than by
// a path with a process number in it, which differs when /proc belongs to another PID
// namespace. While folder is held open, the same folder looked up again is the same
// inode.
bool IsOwnDescriptorFolder(const struct stat& folder) {
    for (const char* own : descriptorFolders) {
        struct stat info {};
        if (stat(own, &info) == 0 && info.st_dev == folder.st_dev && info.st_ino == folder.st_ino) {
            return true;
        }
    }
    return false;
}

// Whether a link owned by linkOwner in the folder described by folder may be followed:
// in a sticky folder that everyone may write to, only the link's owner or the folder's
// follows it. Otherwise anyone could plant a link there to a file of the user running
// the tool.
bool MayFollowLink(const struct stat& folder, uid_t linkOwner) {
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || linkOwner == geteuid() || linkOwner == folder.st_uid;
}

// Whether the file described by file, the last name of the path, in the folder described
// by folder, may be opened when it is a FIFO or a regular file: in a sticky folder that
// others may write to (the group or everyone), only the file's owner or the folder's
// opens it. Otherwise another user could plant a FIFO there and read what the tool writes
// into it, or a file the tool would replace and give that user's owner and permissions.
bool MayOpenLast(const struct stat& folder, const struct stat& file) {
    const bool shared =
        (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool guarded = S_ISFIFO(file.st_mode) || S_ISREG(file.st_mode);
    return !shared || !guarded || file.st_uid == geteuid() || file.st_uid == folder.st_uid;
}

// Puts the parts of text, in order, before those in parts. Empty parts (from "//") are
// dropped; a text ending in "/" gets a final "." so that what it names must be a folder.
void PushParts(const std::string& text, std::deque<std::string>& parts) {
    std::deque<std::string> pieces;
    std::string::size_type start = 0;
    while (start < text.size()) {
        std::string::size_type slash = text.find('/', start);
        if (slash == std::string::npos) {
            slash = text.size();
        }
        if (slash > start) {
            pieces.push_back(text.substr(start, slash - start));
        }
        start = slash + 1;
    }
    if (!text.empty() && text.back() == '/') {
        pieces.push_back(".");
    }
    parts.insert(parts.begin(), pieces.begin(), pieces.end());
}

// Makes held the folder next (a new descriptor, or -1 after a failed open); false then.
bool MoveTo(int& held, int next) {
    const int error = errno;
    close(held);
    errno = error;
    held = next;
    return held >= 0;
}

bool Fail(int held, int error) {
    close(held);
    errno = error;
    return false;
}

}  // namespace

bool WalkPath(const std::string& path, WalkedPath& walked) {
    walked = WalkedPath();
    int held = open(!path.empty() && path[0] == '/' ? "/" : ".", folderFlags);
    if (held < 0) {
        return false;
    }
    std::deque<std::string> parts;
    PushParts(path, parts);
    int links = 0;
    while (!parts.empty()) {
        const std::string part = parts.front();
        parts.pop_front();
        const bool last = parts.empty();
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            if (!MoveTo(held, openat(held, "..", folderFlags))) {
                return false;
            }
            continue;
        }
        struct stat info {};
        if (fstatat(held, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) {
                walked.kind = WalkedPath::Missing;
                walked.folder = held;
                walked.name = part;
                return true;
            }
            return Fail(held, errno);
        }
        if (S_ISLNK(info.st_mode)) {
            struct stat folder {};
            if (fstat(held, &folder) != 0) {
                return Fail(held, errno);
            }
            if (++links > maxLinks) {
                return Fail(held, ELOOP);
            }
            if (!MayFollowLink(folder, info.st_uid)) {
                return Fail(held, EACCES);
            }
            if (last && IsDescriptorNumber(part) && IsOwnDescriptorFolder(folder)) {
                close(held);
                walked.kind = WalkedPath::Descriptor;
                walked.descriptor = std::stoi(part);
                return true;
            }
            std::string text(PATH_MAX, '\0');
            const ssize_t length = readlinkat(held, part.c_str(), text.data(), text.size());
            if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) {
                return Fail(held, length < 0 ? errno : ENOENT);
            }
            text.resize(static_cast<std::size_t>(length));
            if (text[0] == '/' && !MoveTo(held, open("/", folderFlags))) {
                return false;
            }
            PushParts(text, parts);
            continue;
        }
        if (last) {
            struct stat folder {};
            if (fstat(held, &folder) != 0) {
                return Fail(held, errno);
            }
            if (!MayOpenLast(folder, info)) {
                return Fail(held, EACCES);
            }
            walked.kind = WalkedPath::Existing;
            walked.folder = held;
            walked.name = part;
            walked.info = info;
            return true;
        }
        if (!S_ISDIR(info.st_mode)) {
            return Fail(held, ENOTDIR);
        }
        // O_NOFOLLOW: had the folder just seen been swapped for a link, the link is not
        // followed unchecked; O_DIRECTORY refuses it.
        if (!MoveTo(held, openat(held, part.c_str(), folderFlags))) {
            return false;
        }
    }
    // The path ends at a folder (its last part was "." or ".." after a link).
    return Fail(held, EISDIR);
}

}  // namespace quorvex::native
