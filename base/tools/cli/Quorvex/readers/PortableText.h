// Small replacements for the C runtime calls the tool's formats were defined with on
// 64-bit Windows: case-insensitive comparison over ASCII letters, atoi, and the "%p"
// and "%08I64x" conversions. Everything the tool prints goes through these, so the
// output is the same byte for byte whatever the host C library does.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvex {

// Like _stricmp: compares after folding ASCII A-Z to a-z; no locale is consulted.
// The result is negative, zero or positive as the folded texts compare.
int CompareNoCase(const char* left, const char* right);

// c with an ASCII capital letter made small, whatever the locale: the folding the two
// comparisons use.
unsigned char FoldAscii(char c);

// Like _strnicmp: CompareNoCase over at most count bytes.
int CompareNoCaseN(const char* left, const char* right, std::size_t count);

// Like atoi: optional leading white space, an optional sign, then decimal digits up to
// the first byte that is not one; 0 without digits. Values beyond 32 bits saturate to
// 2147483647 or -2147483648 instead of being undefined.
std::int32_t ParseDecimal(const char* text);

// A number formatted into a small fixed buffer; c_str() stays valid while it lives.
struct NumberText {
    char text[24];
    const char* c_str() const { return text; }
};

// "%p" of 64-bit Windows: sixteen upper-case hexadecimal digits, zero-filled, no prefix.
NumberText FormatPointer(std::uint64_t value);

// "%08I64x" of 64-bit Windows: lower-case hexadecimal, at least eight digits, zero-filled.
NumberText FormatHex64(std::uint64_t value);

}  // namespace quorvex
