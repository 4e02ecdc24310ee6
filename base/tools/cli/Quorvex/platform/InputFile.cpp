/*
 * Serves two kinds of input through the same reads: bytes in memory are copied with memcpy, and an
 * open handle goes to the native calls. A non-null memory pointer decides between them. Reads in
 * order move consumed, while reads at a position leave it alone, so the two can be mixed on a
 * seekable input.
 */
#include "platform/InputFile.h"

#include <cstring>
#include <utility>

#include "platform/NativeInput.h"

namespace quorvex {

InputFile::InputFile(InputFile&& other) noexcept
    : handle(other.handle),
      memory(other.memory),
      seekable(other.seekable),
      size(other.size),
      consumed(other.consumed) {
    // The source must give up the handle, or its destructor would close the file this object now
    // reads.
    other.handle = noInput;
    other.memory = nullptr;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        CloseInputFile(*this);
        handle = std::exchange(other.handle, noInput);
        memory = std::exchange(other.memory, nullptr);
        seekable = other.seekable;
        size = other.size;
        consumed = other.consumed;
    }
    return *this;
}

InputFile::~InputFile() {
    CloseInputFile(*this);
}

bool OpenInputFile(const char* path, InputFile& input) {
    CloseInputFile(input);
    NativeHandle handle = noInput;
    bool seekable = false;
    std::uint64_t size = 0;
    if (!native::OpenForReading(path, handle, seekable, size)) {
        return false;
    }
    input.handle = handle;
    input.seekable = seekable;
    input.size = seekable ? size : 0;
    return true;
}

InputFile InputFromBytes(const void* bytes, std::size_t size) {
    // Takes the place of a null pointer, so that an empty input still counts as open and as one in
    // memory; with size 0 no byte of it is read.
    static const unsigned char none = 0;
    InputFile input;
    input.memory = bytes != nullptr ? static_cast<const unsigned char*>(bytes) : &none;
    input.seekable = true;
    input.size = size;
    return input;
}

void CloseInputFile(InputFile& input) {
    if (input.handle != noInput) {
        native::Close(input.handle);
    }
    input.handle = noInput;
    input.memory = nullptr;
    input.seekable = false;
    input.size = 0;
    input.consumed = 0;
}

// With size 10, position 8 admits a count of 2 but not 3, and position 10 admits only 0.
bool InputHoldsRange(const InputFile& input, std::uint64_t position, std::uint64_t count) {
    // Offset and length are compared apart, so that nothing can wrap.
    return input.seekable && position <= input.size && count <= input.size - position;
}

bool ReadInputAt(const InputFile& input, std::uint64_t position, void* into, std::size_t count) {
    if (!InputHoldsRange(input, position, count)) {
        return false;
    }
    if (input.memory != nullptr) {
        if (count != 0) {
            std::memcpy(into, input.memory + position, count);
        }
        return true;
    }
    auto* bytes = static_cast<unsigned char*>(into);
    std::size_t done = 0;
    // One native read may bring fewer bytes than asked for, so the rest is asked for again from
    // where it stopped.
    while (done < count) {
        std::int64_t got =
            native::ReadAt(input.handle, position + done, bytes + done, count - done);
        if (got <= 0) {
            return false;  // an error, or a file that shrank since it was opened
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::size_t ReadInputNext(InputFile& input, void* into, std::size_t count, bool& failed) {
    auto* bytes = static_cast<unsigned char*>(into);
    if (input.memory != nullptr) {
        // With size 10, consumed 7 and count 8, left is 3 and 3 bytes are copied; the next call
        // returns 0.
        std::uint64_t left = input.size - input.consumed;
        std::size_t take = left < count ? static_cast<std::size_t>(left) : count;
        if (take != 0) {
            std::memcpy(bytes, input.memory + input.consumed, take);
        }
        input.consumed += take;
        return take;
    }
    std::size_t done = 0;
    while (done < count) {
        std::int64_t got =
            input.seekable
                ? native::ReadAt(input.handle, input.consumed, bytes + done, count - done)
                : native::ReadNext(input.handle, bytes + done, count - done);
        // Bytes that arrived before the error still count in the result. failed is set here but
        // never cleared, so the caller has to start it as false.
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
        input.consumed += static_cast<std::uint64_t>(got);
    }
    return done;
}

}  // namespace quorvex
