// Output replacement on POSIX. The target's path is resolved here, link by link, so that
// links planted in shared folders and links to the process's own descriptors are seen
// for what they are; a file is then written to a temporary file beside the file the path
// names (unnamed where the system allows it, so that a kill leaves nothing behind),
// carried over to the old file's owner and permissions, synced and renamed over it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <string>

#include "platform/NativeOutput.h"
#include "platform/OutputTarget.h"

namespace quorvex {
namespace {

// How many symbolic links one path may pass through, as the kernel allows.
constexpr int maxLinks = 40;

// ---- Removing a named temporary file when the process is ended by a signal ----------
//
// A temporary file that has a name (where the file system cannot make an unnamed one,
// and for the moment between naming an unnamed one and the rename) is removed when
// SIGTERM, SIGINT, SIGHUP or SIGPIPE ends the process; the signal then ends it as it
// would have. The path is prepared before the handler may see it; the handler only calls
// unlink, signal and raise, which are async-signal-safe.

constexpr int endingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};

const char* volatile pendingRemoval = nullptr;
std::string pendingStorage;  // the path pendingRemoval points into

void RemovePendingAndEnd(int signalNumber) {
    const char* path = pendingRemoval;
    if (path != nullptr) {
        unlink(path);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);  // delivered once this handler returns
}

// Arms the removal of path on the ending signals that would end the process now (those
// ignored stay ignored).
void ArmRemoval(const std::string& path) {
    pendingRemoval = nullptr;
    pendingStorage = path;
    pendingRemoval = pendingStorage.c_str();
    for (int signalNumber : endingSignals) {
        struct sigaction current {};
        if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction handler {};
            handler.sa_handler = RemovePendingAndEnd;
            sigemptyset(&handler.sa_mask);
            sigaction(signalNumber, &handler, nullptr);
        }
    }
}

// Holds the ending signals back while it lives, so that a name is armed for removal only
// once it is ours, and disarmed only once it is gone: a signal that arrives meanwhile is
// handled when the guard ends.
class EndingSignalsHeld {
  public:
    EndingSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signalNumber : endingSignals) {
            sigaddset(&held, signalNumber);
        }
        sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  private:
    sigset_t previous_;
};

void DisarmRemoval() {
    pendingRemoval = nullptr;
    for (int signalNumber : endingSignals) {
        struct sigaction current {};
        if (sigaction(signalNumber, nullptr, &current) == 0 &&
            current.sa_handler == RemovePendingAndEnd) {
            signal(signalNumber, SIG_DFL);
        }
    }
}

// ---- Resolving the target's path ------------------------------------------------------

// What a target path names once every link on the way is resolved.
struct ResolvedTarget {
    enum Kind { Missing, Existing, Descriptor } kind = Missing;
    std::string path;     // the physical path, absolute, no link in it
    struct stat info {};  // of the file, when it exists
    int descriptor = -1;  // for Descriptor: the process's own descriptor the path names
};

bool AllDigits(const std::string& text) {
    if (text.empty() || text.size() > 9) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Whether folder (physical, absolute) is this process's descriptor folder: /proc/PID/fd
// or /proc/PID/task/TID/fd, which /dev/fd, /dev/stdout, /proc/self/fd and
// /proc/thread-self/fd lead to. Its entries are links to what each descriptor has open.
bool IsOwnDescriptorFolder(const std::string& folder) {
    const std::string own = "/proc/" + std::to_string(getpid());
    if (folder.compare(0, own.size(), own) != 0) {
        return false;
    }
    std::string rest = folder.substr(own.size());
    if (rest == "/fd") {
        return true;
    }
    const std::string task = "/task/";
    if (rest.compare(0, task.size(), task) != 0 || rest.size() < task.size() + 4 ||
        rest.compare(rest.size() - 3, 3, "/fd") != 0) {
        return false;
    }
    return AllDigits(rest.substr(task.size(), rest.size() - task.size() - 3));
}

// Whether following a link owned by linkOwner in folder is allowed, by the rule the
// kernel applies to the links it follows when fs.protected_symlinks is set: in a sticky
// folder that everyone may write to, such as /tmp, a link is followed only by its owner
// or when it belongs to the folder's owner. Otherwise anyone could plant a link there to
// a file of the user who runs the tool.
bool MayFollowLink(const std::string& folder, uid_t linkOwner) {
    struct stat folderInfo {};
    if (stat(folder.empty() ? "/" : folder.c_str(), &folderInfo) != 0) {
        return false;
    }
    bool shared = (folderInfo.st_mode & S_ISVTX) != 0 && (folderInfo.st_mode & S_IWOTH) != 0;
    return !shared || linkOwner == geteuid() || linkOwner == folderInfo.st_uid;
}

void SplitInto(const std::string& path, std::deque<std::string>& parts, bool atFront) {
    std::deque<std::string> pieces;
    std::string::size_type start = 0;
    while (start <= path.size()) {
        std::string::size_type slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        if (slash > start) {
            pieces.push_back(path.substr(start, slash - start));
        }
        start = slash + 1;
    }
    if (atFront) {
        parts.insert(parts.begin(), pieces.begin(), pieces.end());
    } else {
        parts.insert(parts.end(), pieces.begin(), pieces.end());
    }
}

// Whether nothing but "." is left of parts.
bool OnlyCurrentFolderLeft(const std::deque<std::string>& parts) {
    for (const std::string& part : parts) {
        if (part != ".") {
            return false;
        }
    }
    return true;
}

// Resolves typed as the kernel would on open, one component at a time, reading each link
// itself. Fails, as open would, on a missing or non-folder component on the way, on too
// many links, and on a link the rule above forbids to follow.
bool ResolveTarget(const std::string& typed, ResolvedTarget& result) {
    std::string done;  // the resolved folder so far; "" is the root
    if (typed[0] != '/') {
        char* current = getcwd(nullptr, 0);
        if (current == nullptr) {
            return false;
        }
        done = current;
        std::free(current);
        if (done == "/") {
            done.clear();
        }
    }
    std::deque<std::string> parts;
    SplitInto(typed, parts, false);
    int links = 0;
    struct stat info {};
    if (stat(done.empty() ? "/" : done.c_str(), &info) != 0) {
        return false;
    }
    while (!parts.empty()) {
        std::string part = parts.front();
        parts.pop_front();
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            done.erase(done.empty() ? 0 : done.rfind('/'));
            if (stat(done.empty() ? "/" : done.c_str(), &info) != 0) {
                return false;
            }
            continue;
        }
        const bool last = OnlyCurrentFolderLeft(parts);
        std::string candidate = done + "/" + part;
        if (lstat(candidate.c_str(), &info) != 0) {
            if (errno == ENOENT && last) {
                result.kind = ResolvedTarget::Missing;
                result.path = candidate;
                return true;
            }
            return false;
        }
        if (S_ISLNK(info.st_mode)) {
            if (++links > maxLinks || !MayFollowLink(done, info.st_uid)) {
                return false;
            }
            if (last && AllDigits(part) && IsOwnDescriptorFolder(done)) {
                result.kind = ResolvedTarget::Descriptor;
                result.descriptor = std::atoi(part.c_str());
                result.path = candidate;
                return true;
            }
            std::string linkText(PATH_MAX, '\0');
            ssize_t length = readlink(candidate.c_str(), linkText.data(), linkText.size());
            if (length <= 0 || static_cast<std::size_t>(length) >= linkText.size()) {
                return false;
            }
            linkText.resize(static_cast<std::size_t>(length));
            if (linkText[0] == '/') {
                done.clear();
            }
            SplitInto(linkText, parts, true);
            continue;
        }
        if (!last && !S_ISDIR(info.st_mode)) {
            return false;  // a file used as a folder
        }
        done = candidate;
    }
    result.kind = ResolvedTarget::Existing;
    result.path = done.empty() ? "/" : done;
    result.info = info;
    return true;
}

// ---- Temporary files ------------------------------------------------------------------

// The folder a physical path names its file in.
std::string FolderOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The permission bits a file created by fopen gets: 0666 without the process's umask.
mode_t NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A name for a temporary file in folder that nothing is likely to hold: the prefix and
// six letters and digits from a small generator seeded by the clock and the process.
std::string TemporaryName(const std::string& folder) {
    static std::uint64_t state = 0;
    if (state == 0) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        state = (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^
                static_cast<std::uint64_t>(now.tv_sec) ^
                (static_cast<std::uint64_t>(getpid()) << 40) ^ 0x9E3779B97F4A7C15ull;
    }
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = folder + (folder == "/" ? "" : "/") + temporaryPrefix;
    for (int i = 0; i < 6; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        name += letters[state % (sizeof letters - 1)];
    }
    return name;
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
int MakeUnnamedFile(const std::string& folder, mode_t mode) {
#ifdef O_TMPFILE
    int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) {
        return -1;
    }
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (access(self.c_str(), F_OK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
#else
    static_cast<void>(folder);
    static_cast<void>(mode);
    return -1;
#endif
}

// A named temporary file in folder, removed on the ending signals while it lives; never
// a file of that name made by anyone else.
int MakeNamedFile(const std::string& folder, mode_t mode, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryName(folder);
        EndingSignalsHeld held;
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0) {
            ArmRemoval(name);
            return fd;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    name.clear();
    return -1;
}

// Gives the unnamed file open as fd a fresh name in folder, removed on the ending signals
// from the moment it exists.
bool NameUnnamedFile(int fd, const std::string& folder, std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryName(folder);
        EndingSignalsHeld held;
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            ArmRemoval(name);
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    name.clear();
    return false;
}

// Opens stream on fd with the output buffer; closes fd when that fails.
bool OpenStream(int fd, OutputTarget& target) {
    target.stream = fdopen(fd, "wb");
    if (target.stream == nullptr) {
        close(fd);
        return false;
    }
    native::BufferStream(target);
    return true;
}

// A target that names one of the process's open descriptors (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N) is written through that descriptor: the file stays the one the
// caller opened, appended to when it was opened to append. Standard output itself is
// written through stdout, so that records and messages arrive in the order they were
// made; for any other descriptor, what stdout holds is written out first.
bool OpenDescriptorTarget(int descriptor, OutputTarget& target) {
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

bool OpenOutputTarget(const char* path, OutputTarget& target) {
    DiscardOutputTarget(target);
    target = OutputTarget();

    std::string typed(path);
    if (!native::NamesFile(typed, "/")) {
        return false;
    }
    ResolvedTarget resolved;
    if (!ResolveTarget(typed, resolved)) {
        return false;
    }
    if (resolved.kind == ResolvedTarget::Descriptor) {
        return OpenDescriptorTarget(resolved.descriptor, target);
    }
    const struct stat* owner = nullptr;
    mode_t mode = NewFileMode();
    if (resolved.kind == ResolvedTarget::Existing) {
        if (S_ISDIR(resolved.info.st_mode)) {
            return false;
        }
        if (!S_ISREG(resolved.info.st_mode)) {
            // A device, a FIFO, a socket: written directly.
            int fd = open(resolved.path.c_str(), O_WRONLY | O_NOCTTY | O_TRUNC | O_CLOEXEC);
            return fd >= 0 && OpenStream(fd, target);
        }
        // Replacing the file must not get around its own permissions: if it could not be
        // opened for writing in place, it is not replaced either.
        int fd = open(resolved.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        close(fd);
        owner = &resolved.info;
        // The read, write and execute bits; set-ID and sticky bits are not carried over
        // to a file this tool wrote.
        mode = resolved.info.st_mode & 0777;
    }

    // Replaced atomically or not at all: when no temporary file can be made beside the
    // target, the target is not touched.
    const std::string folder = FolderOf(resolved.path);
    target.finalPath = resolved.path;
    int fd = MakeUnnamedFile(folder, mode);
    if (fd < 0) {
        fd = MakeNamedFile(folder, mode, target.temporaryPath);
        if (fd < 0) {
            target.finalPath.clear();
            return false;
        }
    }
    if (!CarryOver(fd, mode, owner)) {
        close(fd);
        DiscardOutputTarget(target);
        return false;
    }
    if (!OpenStream(fd, target)) {
        DiscardOutputTarget(target);
        return false;
    }
    return true;
}

bool CommitOutputTarget(OutputTarget& target) {
    if (target.stream == nullptr) {
        return false;
    }
    bool written = native::FlushStream(target.stream);
    if (target.standardOutput) {
        target = OutputTarget();
        return written;
    }
    const bool replacing = !target.finalPath.empty();
    if (replacing) {
        // On disk before the rename, so that the name never refers to a file whose
        // contents a crash could still lose.
        written = written && fsync(fileno(target.stream)) == 0;
        // A temporary file replacing the target without a name yet is unnamed.
        if (written && target.temporaryPath.empty()) {
            written = NameUnnamedFile(fileno(target.stream), FolderOf(target.finalPath),
                                      target.temporaryPath);
        }
    }
    written = std::fclose(target.stream) == 0 && written;
    target.stream = nullptr;
    if (replacing) {
        EndingSignalsHeld held;
        if (written) {
            written = std::rename(target.temporaryPath.c_str(), target.finalPath.c_str()) == 0;
        }
        if (!written && !target.temporaryPath.empty()) {
            unlink(target.temporaryPath.c_str());
        }
        DisarmRemoval();
    }
    target = OutputTarget();
    return written;
}

void DiscardOutputTarget(OutputTarget& target) {
    if (target.stream != nullptr && !target.standardOutput) {
        std::fclose(target.stream);
    }
    target.stream = nullptr;
    if (!target.temporaryPath.empty()) {
        EndingSignalsHeld held;
        unlink(target.temporaryPath.c_str());
        DisarmRemoval();
    }
    target = OutputTarget();
}

}  // namespace quorvex
