/*
 * Checks a path's last part, buffers an opened stream and flushes it.
 */
#include <memory>

#include "platform/NativeOutput.h"

namespace quorvex::native {

bool NamesFile(const std::string& path, const char* separators) {
    const std::string::size_type lastSeparator = path.find_last_of(separators);
    // With "/" as separator, "a/b" gives "b", while "a/" gives an empty name, refused below.
    const std::string lastName =
        path.substr(lastSeparator == std::string::npos ? 0 : lastSeparator + 1);
    return !lastName.empty() && lastName != "." && lastName != "..";
}

void BufferStream(OutputTarget& target) {
    target.buffer = std::make_unique<char[]>(streamBufferSize);
    // The stream uses this memory until closed, so target must keep it that long.
    std::setvbuf(target.stream, target.buffer.get(), _IOFBF, streamBufferSize);
}

bool FlushStream(std::FILE* stream) {
    // fflush alone can succeed after an earlier write failed.
    const bool written = std::ferror(stream) == 0;
    return std::fflush(stream) == 0 && written;
}

}  // namespace quorvex::native
