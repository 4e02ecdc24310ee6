#include "records/RecordsText.h"

#include <cstdint>

namespace quorvex {
namespace {

enum class TokenKind { Open, Close, Comma, Number, End, Other };

struct Token {
    TokenKind kind;
    std::size_t at;           // the first byte; the text's size for End
    std::uint32_t value = 0;  // a number's 32 bits
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

class Tokenizer {
  public:
    Tokenizer(const char* text, std::size_t size) : text_(text), size_(size) {}

    Token Next() {
        while (at_ < size_ && IsBlank(text_[at_])) {
            ++at_;
        }
        if (at_ == size_) {
            return {TokenKind::End, at_};
        }
        const std::size_t start = at_;
        switch (text_[at_]) {
            case '[':
                ++at_;
                return {TokenKind::Open, start};
            case ']':
                ++at_;
                return {TokenKind::Close, start};
            case ',':
                ++at_;
                return {TokenKind::Comma, start};
            default:
                return ReadNumber();
        }
    }

  private:
    // A number, or Other for a stray byte (a '-' without a digit after it included) and
    // for a number outside -2147483648..4294967295. Either way the token ends the parse,
    // so where Other stops reading does not matter.
    Token ReadNumber() {
        const std::size_t start = at_;
        const bool negative = text_[at_] == '-';
        if (negative) {
            ++at_;
        }
        if (at_ == size_ || !IsDigit(text_[at_])) {
            return {TokenKind::Other, start};
        }
        // The magnitude stops growing once it is beyond every value a number may have.
        constexpr std::uint64_t beyond = std::uint64_t{1} << 33;
        std::uint64_t magnitude = 0;
        for (; at_ < size_ && IsDigit(text_[at_]); ++at_) {
            if (magnitude < beyond) {
                magnitude = magnitude * 10 + static_cast<std::uint64_t>(text_[at_] - '0');
            }
        }
        const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : 0xFFFFFFFFu;
        if (magnitude > limit) {
            return {TokenKind::Other, start};
        }
        std::uint64_t bits = negative ? (std::uint64_t{1} << 32) - magnitude : magnitude;
        return {TokenKind::Number, start, static_cast<std::uint32_t>(bits)};
    }

    const char* text_;
    std::size_t size_;
    std::size_t at_ = 0;
};

TextPosition PositionOf(const char* text, std::size_t at) {
    TextPosition position;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++position.line;
            lineStart = i + 1;
        }
    }
    position.column = static_cast<std::int64_t>(at - lineStart) + 1;
    return position;
}

// Reads one record after its '['; false at the first token that does not fit, left in
// token.
bool ReadRecord(Tokenizer& tokens, EncodedRecord& record, Token& token) {
    for (std::size_t field = 0; field < record.size(); ++field) {
        token = tokens.Next();
        if (token.kind != TokenKind::Number) {
            return false;
        }
        record[field] = token.value;
        token = tokens.Next();
        TokenKind after = field + 1 < record.size() ? TokenKind::Comma : TokenKind::Close;
        if (token.kind != after) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ParseRecordsText(const char* text, std::size_t size, std::vector<EncodedRecord>& records,
                      TextPosition& fault) {
    records.clear();
    Tokenizer tokens(text, size);
    auto fail = [&](const Token& token) {
        fault = PositionOf(text, token.at);
        return false;
    };

    // An enclosing array shows in the first two tokens: "[[" or "[]". Otherwise the first
    // '[' opens the first record.
    Token token = tokens.Next();
    bool enclosed = false;
    bool recordOpened = false;
    if (token.kind == TokenKind::Open) {
        Tokenizer ahead = tokens;
        Token second = ahead.Next();
        enclosed = second.kind == TokenKind::Open || second.kind == TokenKind::Close;
        if (enclosed) {
            token = tokens.Next();
        } else {
            recordOpened = true;
        }
    }
    const TokenKind last = enclosed ? TokenKind::Close : TokenKind::End;

    // token is the one that starts what follows a comma (or the very start): a record, or
    // the end of the run.
    for (;;) {
        if (!recordOpened) {
            if (token.kind == last) {
                break;
            }
            if (token.kind != TokenKind::Open) {
                return fail(token);
            }
        }
        recordOpened = false;
        EncodedRecord record{};
        if (!ReadRecord(tokens, record, token)) {
            return fail(token);
        }
        records.push_back(record);
        token = tokens.Next();
        if (token.kind == last) {
            break;
        }
        if (token.kind != TokenKind::Comma) {
            return fail(token);
        }
        token = tokens.Next();
    }
    if (enclosed) {
        token = tokens.Next();
        if (token.kind != TokenKind::End) {
            return fail(token);
        }
    }
    return true;
}

}  // namespace quorvex
