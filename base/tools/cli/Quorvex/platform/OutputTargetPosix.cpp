// Output replacement on POSIX: mkstemp beside the target, fchown and fchmod to carry the
// old file's owner and permissions over, fsync, rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/OutputTarget.h"

namespace quorvex {
namespace {

// The folder a path names its file in: everything before the last slash, "/" for a file
// in the root and "." for a bare name.
std::string FolderOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The permission bits a file created by fopen gets: 0666 without the process's umask.
mode_t NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The target with every symbolic link resolved, so that the link's file is replaced and
// not the link itself; empty when it cannot be resolved.
std::string ResolvePath(const char* path) {
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr) {
        return std::string();
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// Makes an empty temporary file in folder with the given permission bits (and, where the
// process may, the given owner). Returns its descriptor and name, or -1.
int MakeTemporaryFile(const std::string& folder, mode_t mode, const struct stat* owner,
                      std::string& tempPath) {
    std::string pattern = folder + "/.quorvex-out-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        return -1;
    }
    if (owner != nullptr) {
        // Best effort: only a privileged process may give the file away, and a failure
        // leaves the file owned by the process, as any newly written file is.
        if (fchown(fd, owner->st_uid, owner->st_gid) != 0) {
            int groupKept = fchown(fd, static_cast<uid_t>(-1), owner->st_gid);
            static_cast<void>(groupKept);
        }
    }
    // After fchown, which may clear the set-user-ID and set-group-ID bits.
    if (fchmod(fd, mode) != 0) {
        close(fd);
        unlink(pattern.c_str());
        return -1;
    }
    tempPath = pattern;
    return fd;
}

}  // namespace

bool OpenOutputTarget(const char* path, OutputTarget& target) {
    DiscardOutputTarget(target);
    target.temporaryPath.clear();
    target.finalPath.clear();

    // A path ending in a slash names a folder, and an empty path nothing: fopen refuses
    // both, so leave them to it.
    std::string typed(path);
    bool plainName = !typed.empty() && typed.back() != '/';
    struct stat existing;
    bool exists = stat(path, &existing) == 0;
    bool canReplace = false;
    mode_t mode = 0;
    if (plainName && exists) {
        if (S_ISDIR(existing.st_mode)) {
            return false;
        }
        if (S_ISREG(existing.st_mode)) {
            // Replacing the file must not get around its own permissions: if it could not
            // be opened for writing in place, it is not replaced either.
            int fd = open(path, O_WRONLY | O_NOCTTY);
            if (fd < 0) {
                return false;
            }
            close(fd);
            target.finalPath = ResolvePath(path);
            canReplace = !target.finalPath.empty();
            // The read, write and execute bits; set-ID and sticky bits are not carried
            // over to a file this tool wrote.
            mode = existing.st_mode & 0777;
        }
    } else if (plainName && errno == ENOENT) {
        struct stat link;
        // A dangling symbolic link is left to fopen, which creates the file it names.
        if (lstat(path, &link) != 0) {
            target.finalPath = typed;
            canReplace = true;
            mode = NewFileMode();
        }
    }

    if (canReplace) {
        std::string tempPath;
        int fd = MakeTemporaryFile(FolderOf(target.finalPath), mode, exists ? &existing : nullptr,
                                   tempPath);
        if (fd >= 0) {
            target.stream = fdopen(fd, "wb");
            if (target.stream != nullptr) {
                target.temporaryPath = tempPath;
                return true;
            }
            close(fd);
            unlink(tempPath.c_str());
        }
    }

    // A device, a pipe, or a folder in which no temporary file can be made: write the
    // target itself.
    target.finalPath.clear();
    target.stream = std::fopen(path, "wb");
    return target.stream != nullptr;
}

bool CommitOutputTarget(OutputTarget& target) {
    if (target.stream == nullptr) {
        return false;
    }
    bool written = std::ferror(target.stream) == 0;
    written = std::fflush(target.stream) == 0 && written;
    if (!target.temporaryPath.empty()) {
        // On disk before the rename, so that the name never refers to a file whose
        // contents a crash could still lose.
        written = fsync(fileno(target.stream)) == 0 && written;
    }
    written = std::fclose(target.stream) == 0 && written;
    target.stream = nullptr;
    if (!target.temporaryPath.empty()) {
        if (written) {
            written = std::rename(target.temporaryPath.c_str(), target.finalPath.c_str()) == 0;
        }
        if (!written) {
            unlink(target.temporaryPath.c_str());
        }
        target.temporaryPath.clear();
    }
    return written;
}

void DiscardOutputTarget(OutputTarget& target) {
    if (target.stream != nullptr) {
        std::fclose(target.stream);
        target.stream = nullptr;
    }
    if (!target.temporaryPath.empty()) {
        unlink(target.temporaryPath.c_str());
        target.temporaryPath.clear();
    }
}

}  // namespace quorvex
