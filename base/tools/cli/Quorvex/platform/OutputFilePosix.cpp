// The output target's primitives on POSIX. The path is walked with descriptors
// (PathWalk.h), so that links planted in shared folders and links to the process's own
// descriptors are seen for what they are, and the walk's last folder stays open: the
// temporary file is made there (unnamed where the system allows it, so that a kill
// leaves nothing behind), carried over to the old file's owner and permissions, synced,
// named and renamed over the target, every step relative to that folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/NativeOutput.h"
#include "platform/OutputFile.h"
#include "platform/PathWalk.h"
#include "platform/RemoveOnSignal.h"
#include "platform/StandardStreams.h"

namespace quorvex::native {
namespace {

// The permission bits a file created by fopen gets: 0666 without the process's umask.
mode_t NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Gives the temporary file a fresh name in target's folder through make(name), which
// fails with EEXIST when the name is taken and another is tried. The name is watched for
// removal from the moment it exists. Called while removal is held, after PrepareRemoval:
// once make has named the file, nothing here calls the system (the name is not even
// copied, which could ask it for memory).
template <typename Make>
bool ClaimTemporaryName(OutputTarget& target, Make make) {
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        target.temporaryName = NextTemporaryName();
        if (make(target.temporaryName)) {
            RemoveOnSignal(target.folder, target.temporaryName);
            return true;
        }
        const int error = errno;
        target.temporaryName.clear();  // another's name, or none: not this run's to remove
        if (error != EEXIST) {
            return false;
        }
    }
    return false;
}

// The name under which this process reaches its open descriptor fd, for linkat.
std::string OwnDescriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Gives the temporary file the old file's owner (where the process may) and the
// permission bits mode. False when the permission bits cannot be set.
bool CarryOver(int fd, mode_t mode, const struct stat* owner) {
    if (owner != nullptr) {
        // Best effort: only a privileged process may give the file away, and a failure
        // leaves the file owned by the process, as any newly written file is.
        if (fchown(fd, owner->st_uid, owner->st_gid) != 0) {
            int groupKept = fchown(fd, static_cast<uid_t>(-1), owner->st_gid);
            static_cast<void>(groupKept);
        }
    }
    // After fchown, which may clear the set-user-ID and set-group-ID bits.
    return fchmod(fd, mode) == 0;
}

// An unnamed temporary file in folder (Linux O_TMPFILE), which the system removes by
// itself if the process ends before it is given its name. -1 where the file system or
// the system has none, or where it could not be named later (no /proc).
int MakeUnnamedFile(int folder, mode_t mode) {
#ifdef O_TMPFILE
    int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0 && access(OwnDescriptorPath(fd).c_str(), F_OK) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
#else
    static_cast<void>(folder);
    static_cast<void>(mode);
    return -1;
#endif
}

// Opens stream on fd; closes fd when that fails.
bool OpenStream(int fd, OutputTarget& target) {
    target.stream = fdopen(fd, "wb");
    if (target.stream == nullptr) {
        close(fd);
        return false;
    }
    return true;
}

// Opens the file the walk found, for writing with the extra flags: relative to its
// folder, never through a link, and only if it is still the file the walk saw (the name
// may have been given to another file since). -1 otherwise.
int OpenWalkedFile(const WalkedPath& walked, int flags) {
    int fd = openat(walked.folder, walked.name.c_str(),
                    O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC | flags);
    struct stat info {};
    if (fd >= 0 && (fstat(fd, &info) != 0 || info.st_dev != walked.info.st_dev ||
                    info.st_ino != walked.info.st_ino)) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// A target that names one of the process's open descriptors (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N) is written through that descriptor: the file stays the one the
// caller opened, appended to when it was opened to append. Standard output itself is
// written through stdout, so that records and messages arrive in the order they were
// made; for any other descriptor, what stdout holds is written out first.
bool OpenDescriptorTarget(int descriptor, OutputTarget& target) {
    // A standard stream the process was started without holds the null device the tool
    // gave it: the records would vanish there while the run reported them written.
    if (ReservedAtStart(descriptor)) {
        return false;
    }
    int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
        return false;
    }
    if (descriptor == STDOUT_FILENO) {
        target.stream = stdout;
        target.standardOutput = true;
        return true;
    }
    std::fflush(stdout);
    int copy = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    return copy >= 0 && OpenStream(copy, target);
}

}  // namespace

bool OpenTarget(const char* path, OutputTarget& target) {
    WalkedPath walked;
    if (!NamesFile(path, "/") || !WalkPath(path, walked)) {
        return false;
    }
    if (walked.kind == WalkedPath::Descriptor) {
        return OpenDescriptorTarget(walked.descriptor, target);
    }
    target.folder = walked.folder;
    const struct stat* owner = nullptr;
    mode_t mode = NewFileMode();
    if (walked.kind == WalkedPath::Existing) {
        if (S_ISDIR(walked.info.st_mode)) {
            return false;
        }
        if (!S_ISREG(walked.info.st_mode)) {
            // A device or a FIFO: written directly. (A socket cannot be opened.)
            int fd = OpenWalkedFile(walked, 0);
            return fd >= 0 && OpenStream(fd, target);
        }
        // Replacing the file must not get around its own permissions: if it could not be
        // opened for writing in place, it is not replaced either. (O_NONBLOCK: should a
        // FIFO have taken the name since, the probe does not wait for a reader.)
        int fd = OpenWalkedFile(walked, O_NONBLOCK);
        if (fd < 0) {
            return false;
        }
        close(fd);
        owner = &walked.info;
        // The read, write and execute bits; set-ID and sticky bits are not carried over
        // to a file this tool wrote.
        mode = walked.info.st_mode & 0777;
    }

    // Replaced atomically or not at all: when no temporary file can be made beside the
    // target, the target is not touched. The handlers that remove a named temporary file
    // are installed first, so that naming an unnamed one at the end is the single step
    // before the rename.
    target.finalName = walked.name;
    PrepareRemoval();
    int fd = MakeUnnamedFile(target.folder, mode);
    if (fd < 0) {
        RemovalHeld held;
        if (!ClaimTemporaryName(target, [&](const std::string& name) {
                fd = openat(target.folder, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
                return fd >= 0;
            })) {
            return false;
        }
    }
    if (!CarryOver(fd, mode, owner)) {
        close(fd);
        return false;
    }
    return OpenStream(fd, target);
}

bool SyncTemporary(OutputTarget& target) {
    const int fd = fileno(target.stream);
    if (fsync(fd) != 0) {
        return false;
    }
    // An unnamed file is named only once the stream is closed, just before the rename,
    // through a descriptor of its own.
    if (target.temporaryName.empty()) {
        target.unnamed = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        return target.unnamed >= 0;
    }
    return true;
}

bool ReplaceTarget(OutputTarget& target) {
    if (target.temporaryName.empty()) {
        // Named through the process's own view of its descriptor.
        const std::string self = OwnDescriptorPath(target.unnamed);
        if (!ClaimTemporaryName(target, [&](const std::string& name) {
                return linkat(AT_FDCWD, self.c_str(), target.folder, name.c_str(),
                              AT_SYMLINK_FOLLOW) == 0;
            })) {
            return false;
        }
    }
    return renameat(target.folder, target.temporaryName.c_str(), target.folder,
                    target.finalName.c_str()) == 0;
}

void RemoveTemporary(const OutputTarget& target) {
    if (!target.temporaryName.empty()) {
        unlinkat(target.folder, target.temporaryName.c_str(), 0);
    }
}

void ReleaseTarget(OutputTarget& target) {
    if (target.unnamed >= 0) {
        close(target.unnamed);
        target.unnamed = -1;
    }
    if (target.folder >= 0) {
        close(target.folder);
        target.folder = -1;
    }
}

std::uint64_t TemporaryNameSeed() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^
           static_cast<std::uint64_t>(now.tv_sec) ^ (static_cast<std::uint64_t>(getpid()) << 40);
}

}  // namespace quorvex::native
