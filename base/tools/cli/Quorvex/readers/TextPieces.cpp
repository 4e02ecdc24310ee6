#include "readers/TextPieces.h"

#include <cstring>
#include <utility>

namespace quorvex {

TextPieces::TextPieces(std::size_t pieceSize) : pieceSize_(pieceSize == 0 ? 1 : pieceSize) {}

bool TextPieces::Open(const char* path) {
    InputFile input;
    return OpenInputFile(path, input) && Open(std::move(input));
}

bool TextPieces::Open(InputFile input) {
    input_ = std::move(input);
    used_ = 0;
    complete_ = false;
    block_ = AllocateTextBlock(pieceSize_ + 1);
    return block_ && ReadPiece();
}

// Reads up to one piece after the window's bytes, which the block has room for, and ends
// the text at the input's end or at a NUL byte.
bool TextPieces::ReadPiece() {
    bool failed = false;
    char* at = block_.get() + used_;
    std::size_t got = ReadInputNext(input_, at, pieceSize_, failed);
    if (failed) {
        return false;
    }
    if (const void* nul = std::memchr(at, '\0', got)) {
        got = static_cast<std::size_t>(static_cast<const char*>(nul) - at);
        complete_ = true;
    } else if (got < pieceSize_) {
        complete_ = true;
    }
    used_ += got;
    block_[used_] = '\0';
    if (complete_) {
        CloseInputFile(input_);
    }
    return true;
}

char* TextPieces::Advance(const char* keep) {
    const std::size_t from = static_cast<std::size_t>(keep - block_.get());
    const std::size_t kept = used_ - from;
    const std::size_t capacity = block_.get_deleter().capacity;
    if (kept + pieceSize_ + 1 > capacity) {
        // One name or line longer than what the window has room for: a larger block.
        TextBlock larger = AllocateTextBlock(kept + pieceSize_ + 1);
        if (!larger) {
            return nullptr;
        }
        std::memcpy(larger.get(), block_.get() + from, kept);
        block_ = std::move(larger);
    } else if (kept != 0) {
        std::memmove(block_.get(), block_.get() + from, kept);
    }
    used_ = kept;
    if (!ReadPiece()) {
        return nullptr;
    }
    return block_.get();
}

}  // namespace quorvex
