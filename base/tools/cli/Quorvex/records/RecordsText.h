// The text of a records file read back: the run of "[a,b,c,d,e]," elements that the
// generation and dummy runs write, and the same records as a user may have pasted them.
//
// Tokens are '[', ']', ',' and numbers: an optional '-' and one or more decimal digits,
// leading zeros allowed, from -2147483648 to 4294967295 (negative or unsigned spellings of
// the same 32 bits). Space, tab, CR and LF may stand before and after any token. A record
// is '[' and five numbers separated by ',' and then ']'; each record is followed by a
// comma, which may be left out after the last one. The whole run may be enclosed in one
// array, '[' '[' ... ']' with the enclosing ']' as the last token; "[]" and a text of
// white space only hold no records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/InputFile.h"
#include "records/CheckRecord.h"

namespace quorvex {

// A place in a text: line and column from 1, the column counted in bytes; a line ends at
// a line feed. Both are 64-bit: a records file may be larger than 2 GiB.
struct TextPosition {
    std::int64_t line = 1;
    std::int64_t column = 1;
};

// Where a records text comes from, piece after piece in order.
class RecordsTextSource {
  public:
    virtual ~RecordsTextSource() = default;
    // Sets bytes and size to the next piece, which stays valid until the next call; size 0
    // at the end of the text. False when the text cannot be read further.
    virtual bool NextPiece(const char*& bytes, std::size_t& size) = 0;
};

// A text in memory handed out pieceSize bytes at a time (all of it when pieceSize is 0).
class RecordsTextInMemory final : public RecordsTextSource {
  public:
    RecordsTextInMemory(const char* text, std::size_t size, std::size_t pieceSize = 0)
        : text_(text), left_(size), pieceSize_(pieceSize) {}
    bool NextPiece(const char*& bytes, std::size_t& size) override;

  private:
    const char* text_;
    std::size_t left_;
    std::size_t pieceSize_;
};

// The bytes of a file read pieceSize bytes at a time into one buffer of that size, so that
// a file of any size costs the same memory. Every byte counts, a NUL byte included: to a
// records text it is a stray byte, found where it stands. A seekable file ends at the size
// it had when it was opened.
class RecordsTextFile final : public RecordsTextSource {
  public:
    static constexpr std::size_t defaultPieceSize = std::size_t{256} << 10;

    explicit RecordsTextFile(std::size_t pieceSize = defaultPieceSize);
    ~RecordsTextFile() override;
    RecordsTextFile(const RecordsTextFile&) = delete;
    RecordsTextFile& operator=(const RecordsTextFile&) = delete;

    // Opens the file at path, as typed; false when it cannot be opened, is a folder, or
    // no buffer can be had. Reports nothing: callers report OpenFailure.
    bool Open(const char* path);
    bool NextPiece(const char*& bytes, std::size_t& size) override;

  private:
    InputFile input_;
    std::unique_ptr<char[]> buffer_;
    std::size_t pieceSize_;
};

// Reads the records of a text as its pieces arrive, holding none of them: each record is
// handed out as soon as its ']' is read, and a fault is found where it stands, after the
// records before it were handed out. A token may be cut anywhere by a piece's end.
class RecordsTextReader {
  public:
    enum class Step {
        Record,     // record holds the next record
        End,        // the text ended well: no more records
        Malformed,  // a token does not fit; Fault() says where
        Unreadable  // the source failed
    };

    explicit RecordsTextReader(RecordsTextSource& source) : source_(source) {}

    // Reads on to the next record or to the end of the text. After anything but Record,
    // every further call gives the same step again.
    Step Next(EncodedRecord& record);

    // Where the fault is, after Next gave Malformed: the first byte of the token that
    // does not fit (a number out of range at its first byte), or just past the last byte
    // when the text ended where more was needed.
    TextPosition Fault() const { return fault_; }

  private:
    enum class TokenKind : std::uint8_t { Open, Close, Comma, Number, End, Other };
    struct Token {
        TokenKind kind;
        std::uint64_t at;         // the first byte's offset in the text; its size for End
        std::uint32_t value = 0;  // a number's 32 bits
    };
    enum class State : std::uint8_t { Start, AfterRecord, Done };

    bool Refill();
    std::uint64_t Offset() const { return pieceAt_ + static_cast<std::uint64_t>(cursor_ - piece_); }
    Token NextToken();
    Token ReadNumber(std::uint64_t at);
    bool ReadWrittenFields(EncodedRecord& record);
    bool ReadFields(EncodedRecord& record, Token& token);
    Step Fail(const Token& token);
    Step Finish(Step step);

    RecordsTextSource& source_;
    const char* piece_ = nullptr;  // the piece being read, from cursor_ to end_
    const char* cursor_ = nullptr;
    const char* end_ = nullptr;
    std::uint64_t pieceAt_ = 0;  // the piece's offset in the text
    // The line feeds read so far, and the offset just past the last of them.
    std::uint64_t lineFeeds_ = 0;
    std::uint64_t lineStart_ = 0;
    bool ended_ = false;
    bool unreadable_ = false;

    State state_ = State::Start;
    bool enclosed_ = false;
    // Set when the first token of the first field has been read already: a text whose
    // first '[' opens a record rather than an enclosing array shows it only then.
    bool fieldRead_ = false;
    Token token_{TokenKind::End, 0};  // the token read last but not yet used
    Step last_ = Step::End;           // the step that ended the text
    TextPosition fault_;
};

// Parses the size bytes at text (which need no NUL after them) with RecordsTextReader,
// in one piece. records receives every record before the first fault, in order. Returns
// false at the first token that does not fit, with fault at its first byte; a number out
// of range is faulted at its first byte, and a text that ends where more was needed at
// the position just past its last byte.
bool ParseRecordsText(const char* text, std::size_t size, std::vector<EncodedRecord>& records,
                      TextPosition& fault);

}  // namespace quorvex
