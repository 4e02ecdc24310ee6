#include "records/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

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

OutputFile::~OutputFile() {
    Discard();
}

bool OutputFile::Open(const char* path) {
    Discard();
    path_ = path;
    tempPath_.clear();
    finalPath_.clear();

    // A path ending in a slash names a folder, and an empty path nothing: fopen refuses
    // both, so leave them to it.
    bool plainName = !path_.empty() && path_.back() != '/';
    struct stat target;
    bool exists = stat(path, &target) == 0;
    bool canReplace = false;
    mode_t mode = 0;
    if (plainName && exists) {
        if (S_ISDIR(target.st_mode)) {
            std::printf("Failed to open output file '%s'\n", path);
            return false;
        }
        if (S_ISREG(target.st_mode)) {
            // Replacing the file must not get around its own permissions: if it could not
            // be opened for writing in place, it is not replaced either.
            int fd = open(path, O_WRONLY | O_NOCTTY);
            if (fd < 0) {
                std::printf("Failed to open output file '%s'\n", path);
                return false;
            }
            close(fd);
            finalPath_ = ResolvePath(path);
            canReplace = !finalPath_.empty();
            // The read, write and execute bits; set-ID and sticky bits are not carried
            // over to a file this tool wrote.
            mode = target.st_mode & 0777;
        }
    } else if (plainName && errno == ENOENT) {
        struct stat link;
        // A dangling symbolic link is left to fopen, which creates the file it names.
        if (lstat(path, &link) != 0) {
            finalPath_ = path_;
            canReplace = true;
            mode = NewFileMode();
        }
    }

    if (canReplace) {
        std::string tempPath;
        int fd =
            MakeTemporaryFile(FolderOf(finalPath_), mode, exists ? &target : nullptr, tempPath);
        if (fd >= 0) {
            stream_ = fdopen(fd, "wb");
            if (stream_ != nullptr) {
                tempPath_ = tempPath;
                return true;
            }
            close(fd);
            unlink(tempPath.c_str());
        }
    }

    // A device, a pipe, or a folder in which no temporary file can be made: write the
    // target itself.
    finalPath_.clear();
    stream_ = std::fopen(path, "wb");
    if (stream_ == nullptr) {
        std::printf("Failed to open output file '%s'\n", path);
        return false;
    }
    return true;
}

bool OutputFile::Commit() {
    if (stream_ == nullptr) {
        return false;
    }
    bool written = std::ferror(stream_) == 0;
    written = std::fflush(stream_) == 0 && written;
    if (!tempPath_.empty()) {
        // On disk before the rename, so that the name never refers to a file whose
        // contents a crash could still lose.
        written = fsync(fileno(stream_)) == 0 && written;
    }
    written = std::fclose(stream_) == 0 && written;
    stream_ = nullptr;
    if (!tempPath_.empty()) {
        if (written) {
            written = std::rename(tempPath_.c_str(), finalPath_.c_str()) == 0;
        }
        if (!written) {
            unlink(tempPath_.c_str());
        }
        tempPath_.clear();
    }
    if (!written) {
        std::printf("Failed to write output file '%s'\n", path_.c_str());
    }
    return written;
}

void OutputFile::Discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

}  // namespace quorvex
