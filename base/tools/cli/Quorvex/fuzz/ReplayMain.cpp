// The replay driver, linked with a fuzz target when it is not built as a libFuzzer binary:
// runs every file of the folders (or the files) named on the command line through
// LLVMFuzzerTestOneInput once, so that a corpus doubles as a regression test in every
// build. A crash or broken promise fails the run; so does a corpus with no file in it.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "FuzzSupport.h"

namespace {

namespace fs = std::filesystem;

bool ReadWholeFile(const fs::path& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return !stream.bad();
}

// The files named by argument: the regular files of a folder, in name order, or the file.
bool CollectInputs(const fs::path& argument, std::vector<fs::path>& inputs) {
    std::error_code error;
    if (!fs::is_directory(argument, error)) {
        if (!fs::is_regular_file(argument, error)) {
            return false;
        }
        inputs.push_back(argument);
        return true;
    }
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(argument, error)) {
        if (entry.is_regular_file(error)) {
            files.push_back(entry.path());
        }
    }
    if (error) {
        return false;
    }
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER_OR_FILE...\n", argv[0]);
        return 2;
    }
    std::vector<fs::path> inputs;
    for (int index = 1; index < argc; ++index) {
        if (!CollectInputs(argv[index], inputs)) {
            std::fprintf(stderr, "cannot read '%s'\n", argv[index]);
            return 2;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no input to replay\n");
        return 2;
    }
    // The targets silence standard output; the progress goes to a copy of it taken first,
    // one line before each input, so that a crash names the input that caused it.
    std::FILE* progress = fdopen(dup(fileno(stdout)), "w");
    if (progress == nullptr) {
        std::fprintf(stderr, "cannot copy standard output\n");
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    for (const fs::path& input : inputs) {
        if (!ReadWholeFile(input, bytes)) {
            std::fprintf(stderr, "cannot read '%s'\n", input.string().c_str());
            return 2;
        }
        std::fprintf(progress, "replaying %s\n", input.string().c_str());
        std::fflush(progress);
        // A copy of exactly the input's size, as libFuzzer hands it over, so that a read
        // one byte past the end is caught.
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        LLVMFuzzerTestOneInput(exact.get(), bytes.size());
    }
    std::fprintf(progress, "replayed %zu inputs\n", inputs.size());
    std::fclose(progress);
    return 0;
}
