// The tool runner on POSIX systems: posix_spawn with both output streams on pipes.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "ToolRunner.h"

// Starts a program, waits for it to end and returns its status with its standard output and
// standard error kept apart. RunCommand wires the child's streams to two pipes, drains both until
// each reaches end of file, and only then reaps the child. RunUnprivileged rewrites a command
// before it is handed to RunCommand, so that a root caller runs it under another user ID.
extern char** environ;

namespace quorvex::testing {

// An exit status keeps only its low 8 bits here, so -1 arrives as 255.
const int exitStatusOfMinusOne = 255;
const bool textModeStandardOutput = false;

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(utf8);
}

std::string TextOf(const std::filesystem::path& path) {
    return path.string();
}

ToolResult RunCommand(const std::vector<std::string>& args, const std::string& workDir) {
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    // Actions run in the order added, so the originals close only after their duplicates stand at
    // 1 and 2.
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
        posix_spawn_file_actions_addclose(&actions, fd);
    }
    const std::string& binary = args.at(0);
    if (!workDir.empty()) {
        // posix_spawn has no portable chdir action before glibc 2.29's _np extension.
        posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    }
    std::vector<char*> argv;
    // argv points into these strings, so they must stay unchanged until posix_spawn returns.
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid;
    int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process holds a write end, read never reports end of file and the loop below
    // would not finish.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        throw std::runtime_error("cannot start " + binary);
    }
    ToolResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    // Both pipes are served together, since a child blocked on one full pipe would never close the
    // other.
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[65536];
                ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
                if (got > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(got));
                } else {
                    close(fds[i].fd);
                    // poll skips an entry whose descriptor is negative.
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    int waitStatus = 0;
    waitpid(pid, &waitStatus, 0);
    // A child ended by signal 9 gives 137.
    result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    return result;
}

void MakeSparse(const std::string&) {}

std::uint64_t AllocatedBytes(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        throw std::runtime_error("cannot stat " + path);
    }
    // st_blocks counts 512-byte units, so 8 blocks give 4096.
    return static_cast<std::uint64_t>(info.st_blocks) * 512;
}

bool RunUnprivileged(std::vector<std::string>& command) {
    if (geteuid() != 0) {
        return true;
    }
    const char* setpriv = "/usr/bin/setpriv";
    if (access(setpriv, X_OK) != 0) {
        return false;
    }
    command.insert(command.begin(), {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
    return true;
}

}  // namespace quorvex::testing
