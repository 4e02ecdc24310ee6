// Hexadecimal fields: the table of fields, fields one after another, and the limit of
// sixteen digits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "readers/HexField.h"

namespace quorvex {
namespace {

// Drives the hex field reader through a shared table of inputs, then through a line of several
// fields and an unterminated block. Each row gives the value, the failure flag and the cursor
// offset expected from ParseHexField, and the same rows predict what StartsWithHexField answers.
// In the rows that fail, the value is 0 and the cursor stays at the start.
struct HexCase {
    const char* input;
    std::uint64_t value;
    bool failed;
    std::size_t end;  // where the cursor stands afterwards, as an offset into input
};

// A field ends at a space or the end of the string; a tab, line break or comma makes it fail. The
// limit counts digits, not magnitude: "0x" plus sixteen digits ends at offset 18, while one more
// leading zero fails although the value would still be 1. An empty field is a successful 0.
const HexCase hexCases[] = {
    {"0x1F", 0x1f, false, 4},
    {"1f rest", 0x1f, false, 2},
    {"DeadBeef", 0xdeadbeef, false, 8},
    {"0123456789abcdef", 0x0123456789abcdefu, false, 16},
    {"ffffffffffffffff", UINT64_MAX, false, 16},
    {"0xFFFFFFFFFFFFFFFF 1", UINT64_MAX, false, 18},
    {"0x0000000000000001", 1, false, 18},
    {"0x", 0, false, 2},
    {"0x next", 0, false, 2},
    {"", 0, false, 0},
    {" 12", 0, false, 0},
    {" ", 0, false, 0},
    {"0", 0, false, 1},
    {"0X1F", 0, true, 0},
    {"x12", 0, true, 0},
    {"0x0x1", 0, true, 0},
    {"00x1", 0, true, 0},
    {"0ffffffffffffffff", 0, true, 0},
    {"0x00000000000000001", 0, true, 0},
    {"12\t", 0, true, 0},
    {"12\r", 0, true, 0},
    {"12\n", 0, true, 0},
    {"12,", 0, true, 0},
    {"12g", 0, true, 0},
    {"0x\t", 0, true, 0},
};

TEST(HexField, ReadsTheTableOfFields) {
    for (const HexCase& c : hexCases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.input << '"');
        const char* cursor = c.input;
        // Starts as the opposite of the expected result, so a call that leaves the flag unwritten
        // fails the test.
        bool failed = !c.failed;
        EXPECT_EQ(ParseHexField(cursor, failed), c.value);
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(cursor - c.input, static_cast<std::ptrdiff_t>(c.end));

        // Repeats the row through a char* cursor, which cannot bind to a const char*& parameter.
        std::string copy = c.input;
        char* mutableCursor = copy.data();
        failed = !c.failed;
        EXPECT_EQ(ParseHexField(mutableCursor, failed), c.value);
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(mutableCursor - copy.data(), static_cast<std::ptrdiff_t>(c.end));
    }
}

TEST(HexField, StartsWithFieldAgreesExceptForALeadingSpace) {
    for (const HexCase& c : hexCases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.input << '"');
        // For " 12" the parser succeeds with an empty field, but this check must say no; for ""
        // both accept.
        EXPECT_EQ(StartsWithHexField(c.input), !c.failed && c.input[0] != ' ');
    }
}

TEST(HexField, ReadsFieldsOneAfterAnother) {
    const char* cursor = "0x10 20 0X5";
    bool failed = true;
    EXPECT_EQ(ParseHexField(cursor, failed), 0x10u);
    ASSERT_EQ(*cursor, ' ');
    // The parser stops on the space, so the caller steps over it; otherwise the next call would
    // read an empty field and stay put.
    ++cursor;
    EXPECT_EQ(ParseHexField(cursor, failed), 0x20u);
    ASSERT_EQ(*cursor, ' ');
    const char* third = ++cursor;
    EXPECT_EQ(ParseHexField(cursor, failed), 0u);
    EXPECT_TRUE(failed);
    EXPECT_EQ(cursor, third);
}

// Seventeen digits with nothing after them: the field must fail on the 17th digit without
// looking further (the sanitizer build reports any read past the block).
TEST(HexField, StopsAtTheSeventeenthDigit) {
    for (std::size_t prefix : {0, 2}) {
        std::size_t size = prefix + 17;
        std::unique_ptr<char[]> block(new char[size]);
        std::memset(block.get(), 'f', size);
        // Copies nothing when prefix is 0, leaving seventeen bare digits; with 2 the block is 19
        // bytes, and in neither case is there a terminator.
        std::memcpy(block.get(), "0x", prefix);
        const char* cursor = block.get();
        bool failed = false;
        EXPECT_EQ(ParseHexField(cursor, failed), 0u);
        EXPECT_TRUE(failed);
        EXPECT_EQ(cursor, block.get());
        EXPECT_FALSE(StartsWithHexField(block.get()));
    }
}

}  // namespace
}  // namespace quorvex
