/*
 * Runs the built tool with -customcheck and compares its printed text and exit status, both for
 * values it accepts and for values it refuses. The seven values are check type, version, SKU,
 * address, length, hash and flags; the address, length and hash are read as hex, the others as
 * decimal. Accepted values are expected back as DumpText's dump followed by JsonLine's masked
 * record, refused ones as a single message with a status that tells which test failed. Each run
 * gets a new folder, so no case can affect another.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "RecordText.h"
#include "fixtures/ToolRunner.h"

namespace quorvex::testing {
namespace {

using Args = std::vector<std::string>;

// Runs -customcheck with the seven values in a fresh folder, which must stay empty.
ToolResult RunCheck(const Args& values) {
    ScratchDir dir;
    Args args{"-customcheck"};
    args.insert(args.end(), values.begin(), values.end());
    ToolResult result = RunTool(args, dir.Path());
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
    // The status is left for the caller to test.
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{});
    EXPECT_EQ(result.err, "");
    return result;
}

std::string JsonLine(const CheckRecord& record) {
    std::uint32_t recordMask = record.hash ^ ObfuscationMask;
    char line[96];
    std::snprintf(line, sizeof line, "[%d,%d,%d,%d,%d]\n",
                  static_cast<std::int32_t>(record.versionCode ^ recordMask),
                  static_cast<std::int32_t>(record.offset ^ recordMask),
                  static_cast<std::int32_t>(record.length ^ recordMask),
                  static_cast<std::int32_t>(record.hash),
                  static_cast<std::int32_t>(record.flags ^ recordMask));
    return line;
}

struct ValidCase {
    const char* name;
    Args values;
    // The fields before masking. versionCode is check type << 24 | SKU << 16 | version: type 1,
    // SKU 512 and version 2 give 0x01000000 | 0x02000000 | 2 = 0x03000002. The largest values need
    // the OR, since adding the overlapping bits would not give 0xFFFFFFFF.
    CheckRecord record;
};

TEST(CustomCheck, PrintsTheDumpThenTheJsonRecord) {
    const ValidCase cases[] = {
        {"SKU bits above 23 join the check type",
         {"1", "2", "512", "0x1000", "20", "80000000", "-1"},
         {0x03000002, 0x1000, 0x20, 0x80000000, 0xFFFFFFFF}},
        {"largest values",
         {"255", "65535", "65535", "ffffffff", "FFFFFFFF", "0xAbCdEf01", "2147483647"},
         {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xABCDEF01, 0x7FFFFFFF}},
        {"words read as 0, empty and bare-prefix fields read as 0",
         {"abc", "x1", "", "", "0x", "0000000012345678", "-2147483648"},
         {0, 0, 0, 0x12345678, 0x80000000}},
        {"decimals read as atoi reads them",
         {" +7", "12ab", "\t3", "1000", "0x0000000000000010", "0", "99999999999"},
         {0x07030000 | 12, 0x1000, 0x10, 0, 0x7FFFFFFF}},
        {"a field ends at a space, even one with no digits",
         {"0", "1", "0", "10 zz", " 20", "0x30 40", "5 6"},
         {1, 0x10, 0, 0x30, 5}},
    };
    for (const ValidCase& c : cases) {
        SCOPED_TRACE(c.name);
        ToolResult result = RunCheck(c.values);
        EXPECT_EQ(result.out,
                  DumpText(c.record) + "JSON data for tunables:\n" + JsonLine(c.record));
        EXPECT_EQ(result.status, 0);
    }
}

// Spells the expected text out without DumpText or JsonLine, so a mistake in those helpers cannot
// hide here.
TEST(CustomCheck, RecordWithAPlainMaskPrintsItsFieldsAsTheyAre) {
    // With the hash equal to the mask nothing is hidden, so the whole text is known.
    char hashText[16];
    std::snprintf(hashText, sizeof hashText, "%08x", ObfuscationMask);
    // Signed, as the tool prints its masked numbers; an unsigned conversion would differ if the
    // mask had its top bit set.
    std::string hash = std::to_string(static_cast<std::int32_t>(ObfuscationMask));

    ToolResult result = RunCheck({"1", "2", "512", "0x1000", "20", hashText, "-1"});

    EXPECT_EQ(result.out, std::string("Version: 0x03000002 (Obfuscated: 50331650)\n"
                                      "Offset:  0x00001000 (Obfuscated: 4096)\n"
                                      "Length:  0x00000020 (Obfuscated: 32)\n"
                                      "CRC:     0x") +
                              hashText + " (Obfuscated: " + hash +
                              ")\n"
                              "Flags:   0xffffffff (Obfuscated: -1)\n"
                              "\n"
                              "JSON data for tunables:\n"
                              "[50331650,4096,32," +
                              hash + ",-1]\n");
    EXPECT_EQ(result.status, 0);
}

struct FailureCase {
    Args values;
    std::string out;
    // 1 to 3 stand for check type, version and SKU out of range. Then each hex field has a pair,
    // unreadable before too wide: 4 and 5 for the address, 6 and 7 for the length, 8 and 9 for the
    // hash.
    int status;
};

// Several rows hold further bad values after the first, to fix the order of the tests. An
// unreadable hex field is echoed as typed, while one above 32 bits is shown as 16 upper-case
// digits: 100000000 is 2^32 and prints as 0000000100000000. Leading zeros count towards the length
// limit, so a long field is refused even when its value is small.
TEST(CustomCheck, FirstBadValueEndsTheCheckWithItsStatus) {
    const FailureCase cases[] = {
        {{"256", "0", "0", "0", "0", "0", "0"},
         "Invalid check type, 256. Valid range is [0..255]\n",
         1},
        {{"-1", "70000", "-1", "g", "g", "g", "0"},
         "Invalid check type, -1. Valid range is [0..255]\n",
         1},
        {{"99999999999", "0", "0", "0", "0", "0", "0"},
         "Invalid check type, 2147483647. Valid range is [0..255]\n",
         1},
        {{"255", "65536", "0", "0", "0", "0", "0"},
         "Invalid version, 65536. Valid range is [0..65535]\n",
         2},
        {{"0", "-5", "-1", "g", "0", "0", "0"},
         "Invalid version, -5. Valid range is [0..65535]\n",
         2},
        {{"0", "65535", "65536", "0", "0", "0", "0"},
         "Invalid SKU ID, 65536. Valid range is [0..65535]\n",
         3},
        {{"0", "0", "-1", "g", "0", "0", "0"},
         "Invalid SKU ID, -1. Valid range is [0..65535]\n",
         3},
        {{"0", "0", "0", "0X1000", "g", "0", "0"}, "Invalid address, 0X1000\n", 4},
        {{"0", "0", "0", "12345678901234567", "0", "0", "0"},
         "Invalid address, 12345678901234567\n",
         4},
        {{"0", "0", "0", "0x0000000000000000f", "0", "0", "0"},
         "Invalid address, 0x0000000000000000f\n",
         4},
        {{"0", "0", "0", "1\t", "0", "0", "0"}, "Invalid address, 1\t\n", 4},
        {{"0", "0", "0", "-1", "0", "0", "0"}, "Invalid address, -1\n", 4},
        {{"0", "0", "0", "100000000", "g", "0", "0"},
         "Invalid address, 0000000100000000. Must be 32-bit.\n",
         5},
        {{"0", "0", "0", "ffffffffffffffff", "0", "0", "0"},
         "Invalid address, FFFFFFFFFFFFFFFF. Must be 32-bit.\n",
         5},
        {{"0", "0", "0", "1000", "1000x", "g", "0"}, "Invalid length, 1000x.\n", 6},
        {{"0", "0", "0", "1000", "0x100000000", "g", "0"},
         "Invalid length, 0000000100000000. Must be 32-bit.\n",
         7},
        {{"0", "0", "0", "0", "0", "0xg", "0"}, "Invalid value, 0xg.\n", 8},
        {{"0", "0", "0", "0", "0", "123456789abcdef01", "0"},
         "Invalid value, 123456789abcdef01.\n",
         8},
        {{"0", "0", "0", "0", "0", "123456789", "0"},
         "Invalid value, 0000000123456789. Must be 32-bit.\n",
         9},
        {{"0", "0", "0", "0", "0", "0xaBcDeF0123456789", "0"},
         "Invalid value, ABCDEF0123456789. Must be 32-bit.\n",
         9},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.out);
        ToolResult result = RunCheck(c.values);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.status, c.status);
    }
}

TEST(CustomCheck, RunsAtOnceWhateverFollowsOrPrecedes) {
    ScratchDir dir;
    // Calls RunTool directly because RunCheck puts -customcheck first. The stray word before it is
    // still reported, but the -out and -dummyCRCs after the seven values add no output and create
    // no file.
    ToolResult result = RunTool({"-verbose", "stray", "-customcheck", "0", "0", "0", "10", "20",
                                 "30", "4", "-out", "out.json", "-dummyCRCs", "1", "1"},
                                dir.Path());
    // 10, 20 and 30 are hex even without a prefix, while the flags value 4 is decimal.
    CheckRecord record{0, 0x10, 0x20, 0x30, 4};
    EXPECT_EQ(result.out, "Unknown option or missing parameter for option 'stray'\n" +
                              DumpText(record) + "JSON data for tunables:\n" + JsonLine(record));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvex::testing
