// Helpers for tests that run the built quorvex binary and look at what it did: the whole
// standard output, standard error, the exit status and the files in a scratch folder.
#pragma once

#include <string>
#include <vector>

namespace quorvex::testing {

struct ToolResult {
    std::string out;  // standard output, every byte
    std::string err;  // standard error, every byte
    int status = 0;   // the exit status, 0..255 (-1 shows as 255)
};

// Runs the quorvex binary with args, in workDir when it is not empty.
ToolResult RunTool(const std::vector<std::string>& args, const std::string& workDir = "");

// Runs any program (argv[0] is its path) the same way, for instance /bin/sh to run the
// tool under a resource limit.
ToolResult RunCommand(const std::vector<std::string>& argv, const std::string& workDir = "");

// The absolute path of the built quorvex binary.
std::string ToolBinary();

// When the tests run as root, prefixes command so that it runs as an unprivileged user
// instead: a faulty build then cannot replace a device such as /dev/full with a file.
// False when that is needed but not possible (no setpriv on the machine).
bool RunUnprivileged(std::vector<std::string>& command);

// The usage banner as the tool prints it after every command-line error.
extern const char* const usageBanner;

// The line printed for an argument that names no option or lacks its parameters.
std::string UnknownOptionLine(const std::string& argument);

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
// The names in folder, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string& folder);

}  // namespace quorvex::testing
