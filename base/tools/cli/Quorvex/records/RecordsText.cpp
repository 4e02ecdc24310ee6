#include "records/RecordsText.h"

#include <cstdint>
#include <new>

namespace quorvex {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool RecordsTextInMemory::NextPiece(const char*& bytes, std::size_t& size) {
    size = pieceSize_ == 0 || left_ < pieceSize_ ? left_ : pieceSize_;
    bytes = text_;
    text_ += size;
    left_ -= size;
    return true;
}

RecordsTextFile::RecordsTextFile(std::size_t pieceSize) : pieceSize_(pieceSize) {}

RecordsTextFile::~RecordsTextFile() = default;

bool RecordsTextFile::Open(const char* path) {
    if (!OpenInputFile(path, input_)) {
        return false;
    }
    buffer_.reset(new (std::nothrow) char[pieceSize_]);
    if (!buffer_) {
        CloseInputFile(input_);
        return false;
    }
    return true;
}

bool RecordsTextFile::NextPiece(const char*& bytes, std::size_t& size) {
    // A seekable file ends at the size taken when it was opened, even if it grew since, as
    // every text the tool loads does.
    std::size_t want = pieceSize_;
    if (input_.seekable && input_.size - input_.consumed < want) {
        want = static_cast<std::size_t>(input_.size - input_.consumed);
    }
    bool failed = false;
    size = want == 0 ? 0 : ReadInputNext(input_, buffer_.get(), want, failed);
    bytes = buffer_.get();
    return !failed;
}

bool RecordsTextReader::Refill() {
    if (ended_) {
        return false;
    }
    pieceAt_ += static_cast<std::uint64_t>(end_ - piece_);
    piece_ = cursor_ = end_ = nullptr;
    const char* bytes = nullptr;
    std::size_t size = 0;
    if (!source_.NextPiece(bytes, size)) {
        unreadable_ = true;
        ended_ = true;
        return false;
    }
    if (size == 0) {
        ended_ = true;
        return false;
    }
    piece_ = cursor_ = bytes;
    end_ = bytes + size;
    return true;
}

RecordsTextReader::Token RecordsTextReader::NextToken() {
    for (;;) {
        while (cursor_ != end_) {
            const char c = *cursor_;
            if (c == '\n') {
                ++cursor_;
                ++lineFeeds_;
                lineStart_ = Offset();
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++cursor_;
            } else {
                const std::uint64_t at = Offset();
                switch (c) {
                    case '[':
                        ++cursor_;
                        return {TokenKind::Open, at};
                    case ']':
                        ++cursor_;
                        return {TokenKind::Close, at};
                    case ',':
                        ++cursor_;
                        return {TokenKind::Comma, at};
                    default:
                        return ReadNumber(at);
                }
            }
        }
        if (!Refill()) {
            return {TokenKind::End, Offset()};
        }
    }
}

// A number, or Other for a stray byte (a '-' without a digit after it included) and for a
// number outside -2147483648..4294967295. Either way the token ends the text, so where
// Other stops reading does not matter.
RecordsTextReader::Token RecordsTextReader::ReadNumber(std::uint64_t at) {
    const bool negative = *cursor_ == '-';
    if (negative) {
        ++cursor_;
        if (cursor_ == end_ && !Refill()) {
            return {TokenKind::Other, at};
        }
    }
    if (!IsDigit(*cursor_)) {
        return {TokenKind::Other, at};
    }
    // The magnitude stops growing once it is beyond every value a number may have.
    constexpr std::uint64_t beyond = std::uint64_t{1} << 33;
    std::uint64_t magnitude = 0;
    for (;;) {
        const char* digit = cursor_;
        for (; digit != end_ && IsDigit(*digit); ++digit) {
            if (magnitude < beyond) {
                magnitude = magnitude * 10 + static_cast<std::uint64_t>(*digit - '0');
            }
        }
        cursor_ = digit;
        if (digit != end_ || !Refill()) {
            break;
        }
    }
    const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : 0xFFFFFFFFu;
    if (magnitude > limit) {
        return {TokenKind::Other, at};
    }
    const std::uint64_t bits = negative ? (std::uint64_t{1} << 32) - magnitude : magnitude;
    return {TokenKind::Number, at, static_cast<std::uint32_t>(bits)};
}

// The record after its '[' as the tool writes it, whole in the piece: five numbers of at
// most ten digits separated by ',' and closed by ']', nothing between. True, past the
// ']', for such a record; false, having moved nothing, for anything else, which the
// token by token reading then takes, faults included.
bool RecordsTextReader::ReadWrittenFields(EncodedRecord& record) {
    // The longest record that this form holds, from after its '[' to its ']'.
    constexpr std::ptrdiff_t longest = 5 * 11 + 5;
    if (end_ - cursor_ < longest) {
        return false;
    }
    const char* at = cursor_;
    for (std::size_t field = 0; field < record.size(); ++field) {
        const bool negative = *at == '-';
        at += negative ? 1 : 0;
        const char* const digits = at;
        std::uint64_t magnitude = 0;
        for (; IsDigit(*at) && at - digits < 10; ++at) {
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(*at - '0');
        }
        const char after = field + 1 < record.size() ? ',' : ']';
        const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : 0xFFFFFFFFu;
        if (at == digits || *at != after || magnitude > limit) {
            return false;
        }
        record[field] =
            static_cast<std::uint32_t>(negative ? (std::uint64_t{1} << 32) - magnitude : magnitude);
        ++at;
    }
    cursor_ = at;
    return true;
}

// Reads one record after its '['; false at the first token that does not fit, left in
// token.
bool RecordsTextReader::ReadFields(EncodedRecord& record, Token& token) {
    if (!fieldRead_ && ReadWrittenFields(record)) {
        return true;
    }
    for (std::size_t field = 0; field < record.size(); ++field) {
        token = fieldRead_ ? token_ : NextToken();
        fieldRead_ = false;
        if (token.kind != TokenKind::Number) {
            return false;
        }
        record[field] = token.value;
        token = NextToken();
        const TokenKind after = field + 1 < record.size() ? TokenKind::Comma : TokenKind::Close;
        if (token.kind != after) {
            return false;
        }
    }
    return true;
}

RecordsTextReader::Step RecordsTextReader::Finish(Step step) {
    state_ = State::Done;
    // A text cut short by a failed read is not judged on what it holds.
    last_ = unreadable_ ? Step::Unreadable : step;
    return last_;
}

// The token faulted is always the one read last, and tokens hold no line feed, so the
// line feeds counted so far are those before it.
RecordsTextReader::Step RecordsTextReader::Fail(const Token& token) {
    fault_.line = static_cast<std::int64_t>(lineFeeds_) + 1;
    fault_.column = static_cast<std::int64_t>(token.at - lineStart_) + 1;
    return Finish(Step::Malformed);
}

RecordsTextReader::Step RecordsTextReader::Next(EncodedRecord& record) {
    if (state_ == State::Done) {
        return last_;
    }
    if (state_ == State::Start) {
        // An enclosing array shows in the first two tokens: "[[" or "[]". Otherwise the
        // first '[' opens the first record, and the second token is its first field's.
        token_ = NextToken();
        if (token_.kind == TokenKind::Open) {
            token_ = NextToken();
            enclosed_ = token_.kind == TokenKind::Open || token_.kind == TokenKind::Close;
            fieldRead_ = !enclosed_;
        }
    } else {
        // After a record: a comma and the next element, or the end of the run.
        Token token = NextToken();
        if (token.kind != TokenKind::Comma) {
            const TokenKind last = enclosed_ ? TokenKind::Close : TokenKind::End;
            if (token.kind != last) {
                return Fail(token);
            }
            token_ = token;
            fieldRead_ = false;
        } else {
            token_ = NextToken();
        }
    }
    // token_ starts what follows a comma (or the very start): a record, or the end of the
    // run, unless the record was opened already.
    if (!fieldRead_) {
        const TokenKind last = enclosed_ ? TokenKind::Close : TokenKind::End;
        if (token_.kind == last) {
            if (enclosed_) {
                Token token = NextToken();
                if (token.kind != TokenKind::End) {
                    return Fail(token);
                }
            }
            return Finish(Step::End);
        }
        if (token_.kind != TokenKind::Open) {
            return Fail(token_);
        }
    }
    Token token = token_;
    if (!ReadFields(record, token)) {
        return Fail(token);
    }
    state_ = State::AfterRecord;
    return Step::Record;
}

bool ParseRecordsText(const char* text, std::size_t size, std::vector<EncodedRecord>& records,
                      TextPosition& fault) {
    records.clear();
    RecordsTextInMemory source(text, size);
    RecordsTextReader reader(source);
    EncodedRecord record{};
    for (;;) {
        switch (reader.Next(record)) {
            case RecordsTextReader::Step::Record:
                records.push_back(record);
                break;
            case RecordsTextReader::Step::Malformed:
                fault = reader.Fault();
                return false;
            case RecordsTextReader::Step::End:
            case RecordsTextReader::Step::Unreadable:  // memory does not fail
                return true;
        }
    }
}

}  // namespace quorvex
