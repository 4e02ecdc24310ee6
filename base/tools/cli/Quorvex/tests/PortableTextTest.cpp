// The C runtime stand-ins: atoi, the case-insensitive comparisons and the two Windows
// conversions, the same bytes on every system.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "readers/PortableText.h"

namespace quorvex {
namespace {

TEST(PortableText, ParseDecimalMatchesAtoiInRange) {
    // Each input's value fits an int, because atoi has no defined result beyond that range and
    // could not serve as the reference there. A sign must be followed directly by a digit, so
    // "+-1" and "- 5" both give 0, while "0x10" stops at the x and gives 0 as well. The last input
    // shows that leading zeros must not count towards overflow: it has far more than ten digits
    // but is 12.
    const char* inputs[] = {"0",
                            "42",
                            "-42",
                            "+7",
                            " \t\n\v\f\r12",
                            "12abc",
                            "abc",
                            "",
                            "-",
                            "+-1",
                            "- 5",
                            " -0",
                            "0x10",
                            "007",
                            "2147483647",
                            "-2147483648",
                            "1\r2",
                            "00000000000000000000000000012"};
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        EXPECT_EQ(ParseDecimal(input), std::atoi(input));
    }
}

TEST(PortableText, ParseDecimalSaturatesBeyondThirtyTwoBits) {
    EXPECT_EQ(ParseDecimal("2147483648"), INT32_MAX);
    // This is 2 to the 32nd, whose low 32 bits are all zero, so a parser that wrapped would return
    // 0 here instead of the limit.
    EXPECT_EQ(ParseDecimal("4294967296"), INT32_MAX);
    EXPECT_EQ(ParseDecimal("99999999999999999999999999"), INT32_MAX);
    EXPECT_EQ(ParseDecimal("-2147483649"), INT32_MIN);
    EXPECT_EQ(ParseDecimal("-4294967296"), INT32_MIN);
    EXPECT_EQ(ParseDecimal("-99999999999999999999999999x"), INT32_MIN);
}

// Reduces a comparison result to -1, 0 or 1, so that the tests fix only its sign and not its size.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

TEST(PortableText, CompareNoCaseFoldsAsciiLettersOnly) {
    struct CompareCase {
        const char* left;
        const char* right;
        int sign;
    };
    // Both "\xC4" and "\xE4", and "[" and "{", differ by 0x20 just as an ASCII letter pair does,
    // so folding by that bit alone would make them equal. The "_" (0x5F) lies between "A" (0x41)
    // and "a" (0x61), which makes its order depend on the direction of folding.
    const CompareCase cases[] = {
        {"-CRC", "-crc", 0}, {"Verbose", "vERBOSE", 0}, {"abc", "abd", -1}, {"abc", "ab", 1},
        {"", "a", -1},       {"\xC4", "\xE4", -1},  // no folding beyond ASCII
        {"\xE4", "a", 1},                           // bytes compare as unsigned values
        {"_", "A", -1},                             // letters fold to lower case, as _stricmp does
        {"[", "{", -1},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.left << " vs " << c.right);
        EXPECT_EQ(Sign(CompareNoCase(c.left, c.right)), c.sign);
        EXPECT_EQ(Sign(CompareNoCase(c.right, c.left)), -c.sign);
        // No string here is longer than seven characters, so a count of 8 reaches the terminating
        // NUL and must agree with the uncounted comparison.
        EXPECT_EQ(Sign(CompareNoCaseN(c.left, c.right, 8)), c.sign);
    }
}

TEST(PortableText, CompareNoCaseNStopsAtCountOrNul) {
    EXPECT_EQ(CompareNoCaseN("abcX", "ABCy", 3), 0);
    EXPECT_NE(CompareNoCaseN("abcX", "ABCy", 4), 0);
    EXPECT_LT(CompareNoCaseN("ab", "abc", 3), 0);
    EXPECT_EQ(CompareNoCaseN("x", "y", 0), 0);
    // Both strings end at index 2, so the differing bytes after the NUL must not be compared
    // although the count covers them.
    EXPECT_EQ(CompareNoCaseN("ab\0x", "AB\0y", 4), 0);
}

TEST(PortableText, FormatsPointersAndHex64) {
    EXPECT_STREQ(FormatPointer(0).c_str(), "0000000000000000");
    EXPECT_STREQ(FormatPointer(0xdeadbeef).c_str(), "00000000DEADBEEF");
    EXPECT_STREQ(FormatPointer(UINT64_MAX).c_str(), "FFFFFFFFFFFFFFFF");
    EXPECT_STREQ(FormatHex64(0).c_str(), "00000000");
    EXPECT_STREQ(FormatHex64(0x1a).c_str(), "0000001a");
    // Eight digits is a minimum width and not a limit: this nine-digit value must come out whole.
    EXPECT_STREQ(FormatHex64(0xabcdef012).c_str(), "abcdef012");
    EXPECT_STREQ(FormatHex64(UINT64_MAX).c_str(), "ffffffffffffffff");
}

}  // namespace
}  // namespace quorvex
