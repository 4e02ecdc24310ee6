// What OutputFile does the same on every system: which names are refused, the temporary
// names, the stream's buffer and flush, and the open, commit and discard over the
// primitives of NativeOutput.h.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/NativeOutput.h"
#include "platform/RemoveOnSignal.h"

namespace quorvex {

namespace native {

// With "/" as the separator, "out/a.txt" passes by its last name "a.txt", while "out/", "out/.."
// and an empty path are refused.
bool NamesFile(const std::string& path, const char* separators) {
    const std::string::size_type lastSeparator = path.find_last_of(separators);
    const std::string lastName =
        path.substr(lastSeparator == std::string::npos ? 0 : lastSeparator + 1);
    return !lastName.empty() && lastName != "." && lastName != "..";
}

bool FlushStream(std::FILE* stream) {
    // An earlier failed write may leave only the error flag behind, so the result of the flush
    // alone could hide it.
    const bool written = std::ferror(stream) == 0;
    return std::fflush(stream) == 0 && written;
}

std::string NextTemporaryName() {
    static std::uint64_t state = 0;
    // 0 means not seeded yet. The shifts below never turn a nonzero state into 0, and the state
    // lasts between calls, so a further attempt continues the sequence.
    if (state == 0) {
        state = TemporaryNameSeed() ^ 0x9E3779B97F4A7C15ull;
    }
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = temporaryPrefix;
    for (int i = 0; i < 6; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // sizeof counts the closing null character too, so the remainder is taken by 62 and picks
        // an index from 0 to 61.
        name += letters[state % (sizeof letters - 1)];
    }
    return name;
}

}  // namespace native

namespace {

void DiscardOutputTarget(OutputTarget& target);

bool OpenOutputTarget(const char* path, OutputTarget& target) {
    DiscardOutputTarget(target);
    if (!native::OpenTarget(path, target)) {
        // A failed open may already have made a temporary file or hold a folder; the discard lets
        // go of both.
        DiscardOutputTarget(target);
        return false;
    }
    // setvbuf has to come before any other use of the stream. Standard output keeps its own
    // buffer, since it lives on after this target and its buffer are gone.
    if (!target.standardOutput) {
        target.buffer = std::make_unique<char[]>(streamBufferSize);
        std::setvbuf(target.stream, target.buffer.get(), _IOFBF, streamBufferSize);
    }
    return true;
}

bool CommitOutputTarget(OutputTarget& target) {
    if (target.stream == nullptr) {
        return false;
    }
    bool written = native::FlushStream(target.stream);
    if (target.standardOutput) {
        native::ReleaseTarget(target);
        target = OutputTarget();
        return written;
    }
    // On disk before the replacement, so that the name never refers to a file whose
    // contents a crash could still lose.
    const bool replacing = !target.finalName.empty();
    written = written && (!replacing || native::SyncTemporary(target));
    // fclose stands first in the condition, so the stream is closed even when an earlier step
    // failed.
    written = std::fclose(target.stream) == 0 && written;
    target.stream = nullptr;
    if (replacing) {
        native::RemovalHeld held;
        written = written && native::ReplaceTarget(target);
        if (!written) {
            native::RemoveTemporary(target);
        }
        // The name is forgotten only after the file was put in place or its removal was tried, all
        // under the same hold.
        native::ForgetRemoval(target.temporaryName);
    }
    native::ReleaseTarget(target);
    // Frees the stream's buffer, which must last until fclose has returned.
    target = OutputTarget();
    return written;
}

// Tests each part before undoing it, so it also serves a half-opened target and one that holds
// nothing.
void DiscardOutputTarget(OutputTarget& target) {
    if (target.stream != nullptr && !target.standardOutput) {
        std::fclose(target.stream);
    }
    target.stream = nullptr;
    if (!target.temporaryName.empty()) {
        native::RemovalHeld held;
        native::RemoveTemporary(target);
        native::ForgetRemoval(target.temporaryName);
    }
    native::ReleaseTarget(target);
    target = OutputTarget();
}

}  // namespace

OutputFile::OutputFile() : target_(std::make_unique<OutputTarget>()) {}

OutputFile::~OutputFile() {
    Discard();
}

bool OutputFile::Open(const char* path) {
    path_ = path;
    return OpenOutputTarget(path, *target_);
}

std::FILE* OutputFile::Stream() const {
    return target_->stream;
}

// An empty finalName means no temporary file stands between: what is written reaches the target
// itself, and Discard cannot take it back.
bool OutputFile::WritesTarget() const {
    return target_->stream != nullptr && target_->finalName.empty();
}

bool OutputFile::Commit() {
    return CommitOutputTarget(*target_);
}

void OutputFile::Discard() {
    DiscardOutputTarget(*target_);
}

}  // namespace quorvex
