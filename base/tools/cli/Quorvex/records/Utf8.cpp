/*
 * Converts between UTF-8 bytes and code points, one per call, with the caller's position and
 * output string as the only state; what ReadCodePoint returns is always a value AppendUtf8 can
 * encode.
 */
#include "records/Utf8.h"

namespace quorvex {

char32_t ReadCodePoint(std::string_view text, std::size_t& at) {
    const auto byteAt = [&text](std::size_t index) {
        return static_cast<unsigned char>(text[index]);
    };
    // The caller must ensure at < text.size(). The lead is consumed before any test, so each call
    // advances and a reading loop ends.
    const unsigned char lead = byteAt(at++);
    if (lead < 0x80) {
        return lead;
    }
    int length = 0;
    char32_t value = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : low;    // no overlong forms
        high = lead == 0xED ? 0x9F : high;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;  // nothing above U+10FFFF
    } else {
        return replacementCharacter;
    }
    for (int index = 1; index < length; ++index) {
        // The offending byte is left unread for the next call to take as a lead: E2 82 41 gives
        // U+FFFD, then 'A'.
        if (at >= text.size() || byteAt(at) < low || byteAt(at) > high) {
            return replacementCharacter;
        }
        value = value << 6 | (byteAt(at++) & 0x3F);
        // The narrowed bounds apply to the second byte only.
        low = 0x80;
        high = 0xBF;
    }
    return value;
}

void AppendUtf8(std::string& out, char32_t value) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        // U+00E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
        out += static_cast<char>(0xC0 | value >> 6);
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | value >> 12);
        out += static_cast<char>(0x80 | (value >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | value >> 18);
        out += static_cast<char>(0x80 | (value >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (value >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

}  // namespace quorvex
