/*
 * Runs the built quorvex binary for a test and manages the files it works on. RunTool puts the
 * binary's path before the arguments, hands the command to RunCommand and, where output is a text
 * stream, takes the added returns out of both outputs. ScratchDir owns a folder with a random name
 * under the system's temporary folder, and the file helpers work on paths inside or outside it.
 * Paths are UTF-8 text throughout, turned into file system paths by PathOf and back by TextOf.
 */
#include "ToolRunner.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace quorvex::testing {
namespace {

namespace fs = std::filesystem;

// Takes out the "\r" that a text stream wrote before each "\n". Every "\n" got exactly one,
// so this gives back the bytes the program wrote, a "\r" of its own included.
std::string WithoutTextModeReturns(const std::string& text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a "\r" right before a "\n" is dropped, so "a\r\r\n" becomes "a\r\n" and a "\r" at
        // the very end stays.
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            plain += text[i];
        }
    }
    return plain;
}

}  // namespace

const char* const usageBanner =
    "Quorvex: Generate CRCs for a list of PS3 functions, in JSON format.\n\n"
    "For usage instructions see:\n"
    "README.md\n";

std::string UnknownOptionLine(const std::string& argument) {
    return "Unknown option or missing parameter for option '" + argument + "'\n";
}

std::string ToolBinary() {
    // The path is made absolute because a relative one could stop leading to the binary once the
    // command runs in another workDir.
    return TextOf(fs::absolute(PathOf(QUORVEX_BINARY)));
}

ToolResult RunTool(const std::vector<std::string>& args, const std::string& workDir) {
    std::vector<std::string> argv{ToolBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    ToolResult result = RunCommand(argv, workDir);
    if (textModeStandardOutput) {
        result.out = WithoutTextModeReturns(result.out);
        result.err = WithoutTextModeReturns(result.err);
    }
    return result;
}

ScratchDir::ScratchDir() {
    const fs::path temp = fs::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 names(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        // The random number is cut to 48 bits, which fill exactly 12 hexadecimal digits; with the
        // 13 characters before them and the NUL that makes 26 of the 32 bytes.
        std::snprintf(name, sizeof name, "quorvex-test-%012llx",
                      static_cast<unsigned long long>(names() & 0xFFFFFFFFFFFFull));
        std::error_code error;
        // False also means that the name is already taken, so a folder that exists is not shared
        // and the next name is tried.
        if (fs::create_directory(temp / name, error)) {
            path_ = TextOf(temp / name);
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch folder in " + TextOf(temp));
}

ScratchDir::~ScratchDir() {
    // Errors go into a code that nobody reads, because an exception leaving a destructor would end
    // the test program.
    std::error_code ignored;
    // Tests may leave read-only folders and files behind; make them removable first.
    for (auto it = fs::recursive_directory_iterator(PathOf(path_), ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // symlink_status looks at the link itself, so the target of a link, which may lie outside
        // the folder, keeps its permissions.
        fs::file_type type = it->symlink_status(ignored).type();
        if (type == fs::file_type::directory) {
            // This comes before the iterator moves on, since moving on is what opens the folder
            // and needs these rights.
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        } else if (type == fs::file_type::regular) {
            fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(PathOf(path_), ignored);
}

std::string ScratchDir::File(const std::string& name) const {
    return path_ + "/" + name;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(PathOf(path), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // One check covers opening and writing, as writing to a stream that failed to open leaves it
    // failed.
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(PathOf(path), std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream bytes;
    // An empty file inserts nothing and marks bytes as failed, but str() still gives the empty
    // string.
    bytes << file.rdbuf();
    return bytes.str();
}

bool FileExists(const std::string& path) {
    std::error_code error;
    // The link itself is asked about, so a link whose target is gone still counts as existing.
    return fs::exists(fs::symlink_status(PathOf(path), error));
}

void MakeFolder(const std::string& path) {
    // False means that the folder was already there, which is an error here too.
    if (!fs::create_directory(PathOf(path))) {
        throw std::runtime_error("cannot make the folder " + path);
    }
}

std::vector<std::string> ListDir(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(PathOf(folder))) {
        names.push_back(TextOf(entry.path().filename()));
    }
    // A directory iterator gives names in no set order, so they are sorted to compare the same
    // everywhere.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quorvex::testing
