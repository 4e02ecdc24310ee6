// Helpers for tests that run the built quorvex binary and look at what it did: the whole
// standard output, standard error, the exit status and the files in a scratch folder.
// The same interface on every platform; ToolRunnerPosix.cpp and ToolRunnerWin32.cpp hold
// what the operating system decides.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvex::testing {

struct ToolResult {
    std::string out;  // standard output, every byte
    std::string err;  // standard error, every byte
    int status = 0;   // the exit status as the platform reports it (see exitStatusOfMinusOne)
};

// What a program's exit(-1) shows as: 255 on POSIX, which keeps the low 8 bits, and -1 on
// Windows, which keeps all 32.
extern const int exitStatusOfMinusOne;

// True where standard output is a text stream (Windows: every "\n" is written as "\r\n").
extern const bool textModeStandardOutput;

// Runs the quorvex binary with args, in workDir when it is not empty. Where standard output
// is a text stream, the "\r" that the C runtime put before every "\n" of standard output and
// standard error is taken out again, so the messages compare equal on every platform.
ToolResult RunTool(const std::vector<std::string>& args, const std::string& workDir = "");

// Runs any program (argv[0] is its path) the same way, every byte as it came, for instance
// /bin/sh to run the tool under a resource limit. Standard input is the null device.
ToolResult RunCommand(const std::vector<std::string>& argv, const std::string& workDir = "");

// The absolute path of the built quorvex binary.
std::string ToolBinary();

// When the tests run as root, prefixes command so that it runs as an unprivileged user
// instead: a faulty build then cannot replace a device such as /dev/full with a file.
// False when that is needed but not possible (no setpriv on the machine). POSIX only.
bool RunUnprivileged(std::vector<std::string>& command);

// Whether this build, and with it the tool, runs under AddressSanitizer, which needs far
// more address space than the tool and, when the tool ends, /proc for its leak checker.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool addressSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool addressSanitizerBuild = true;
#else
inline constexpr bool addressSanitizerBuild = false;
#endif
#else
inline constexpr bool addressSanitizerBuild = false;
#endif

// The usage banner as the tool prints it after every command-line error.
extern const char* const usageBanner;

// The line printed for an argument that names no option or lacks its parameters.
std::string UnknownOptionLine(const std::string& argument);

// A path given as UTF-8 text, as the tests and the tool's command line spell every path,
// and back.
std::filesystem::path PathOf(const std::string& utf8);
std::string TextOf(const std::filesystem::path& path);

// A fresh folder for one test, removed with everything in it when the object dies.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return path_; }
    // path_ + "/" + name
    std::string File(const std::string& name) const;

  private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// Makes the folder at path; its parent must exist.
void MakeFolder(const std::string& path);
// Asks for the existing file at path to be stored sparse: gaps written over or left at its
// end then take no room on disk. POSIX file systems do so unasked. Best effort.
void MakeSparse(const std::string& path);
// The room the file at path takes on disk, in bytes.
std::uint64_t AllocatedBytes(const std::string& path);
// The names in folder, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string& folder);

}  // namespace quorvex::testing
