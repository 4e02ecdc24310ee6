// A text read from an input in pieces of a bounded size, for a reader that walks it once
// from its start and keeps nothing of what it passed: it sees a window of the text that
// ends in a NUL, as a TextFile's block does, and asks for the next piece when what it
// looks at runs up to the window's end. The text is the same as LoadTextFile's: the input's
// bytes up to its end or its first NUL byte, whichever comes first.
#pragma once

#include <cstddef>

#include "platform/InputFile.h"
#include "readers/TextFile.h"

namespace quorvex {

// The size of the pieces the symbol readers read their text in: one read brings some
// thousands of lines, and the window stays in a core's cache.
inline constexpr std::size_t defaultTextPieceSize = std::size_t{256} << 10;

class TextPieces {
  public:
    // pieceSize is at least 1: the most bytes one Advance reads.
    explicit TextPieces(std::size_t pieceSize = defaultTextPieceSize);

    // Opens the file at path and reads the first piece. Fails, as LoadTextFile does and
    // printing nothing, when the file cannot be opened, is a directory, cannot be read or
    // no memory can be had.
    bool Open(const char* path);

    // The same for an input already open (a file, or bytes in memory), which it takes over.
    bool Open(InputFile input);

    // The window: [Begin(), End()) are text bytes, *End() is NUL, and Limit(), one past
    // it, is where no reader may read.
    char* Begin() const { return block_.get(); }
    char* End() const { return block_.get() + used_; }
    const char* Limit() const { return End() + 1; }

    // Whether the window holds the rest of the text: its End() is the text's end.
    bool Complete() const { return complete_; }

    // Drops the window's bytes before keep, a position inside it, and reads the next piece
    // after them: the window then starts with keep's bytes, at the address returned.
    // nullptr on a read error or when no memory can be had. Only while not Complete().
    char* Advance(const char* keep);

  private:
    bool ReadPiece();

    InputFile input_;
    TextBlock block_;
    std::size_t pieceSize_;
    std::size_t used_ = 0;  // text bytes in the window
    bool complete_ = false;
};

}  // namespace quorvex
