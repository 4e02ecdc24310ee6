// The shared text layer: hexadecimal fields, the C runtime stand-ins, the file loader and
// the code hash.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ToolRunner.h"
#include "platform/Platform.h"
#include "readers/HexField.h"
#include "readers/TextFile.h"
#include "records/CodeHash.h"

namespace quorvex {
namespace {

// ---- Hexadecimal fields -----------------------------------------------------------------

struct HexCase {
    // A field ends at a space or at the NUL that closes the literal, so the inputs need no stated
    // length.
    const char* input;
    std::uint64_t value;
    // When failed is true, value and end are both 0: a refused field gives no number and leaves
    // the cursor where it was.
    bool failed;
    std::size_t end;  // where the cursor stands afterwards, as an offset into input
};

// The table shows the grammar: an optional lower-case "0x", then up to 16 digits of either case,
// then a space or the end. An empty field is no failure, so "" and " 12" give 0 with the cursor
// unmoved, and "0x next" gives 0 with the cursor after the prefix. Leading zeros count as digits,
// so "0x00000000000000001" fails although its value is 1. A tab, a line end or a comma does not
// end a field but makes it fail.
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
        // The flag starts as the opposite of the expected result, so the parser has to write it on
        // success as well as on failure.
        bool failed = !c.failed;
        EXPECT_EQ(ParseHexField(cursor, failed), c.value);
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(cursor - c.input, static_cast<std::ptrdiff_t>(c.end));

        // The same table is run through a cursor to mutable characters, which must give the same
        // values and offsets as the const one.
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
        // A leading space is an empty field to ParseHexField but no start of a field here, so "
        // 12" is false while "" and "0x" are true. Reading input[0] of "" gives the NUL.
        EXPECT_EQ(StartsWithHexField(c.input), !c.failed && c.input[0] != ' ');
    }
}

TEST(HexField, ReadsFieldsOneAfterAnother) {
    const char* cursor = "0x10 20 0X5";
    bool failed = true;
    EXPECT_EQ(ParseHexField(cursor, failed), 0x10u);
    ASSERT_EQ(*cursor, ' ');
    // The parser stops on the space and does not step over it. Without this step the next call
    // would see an empty field and give 0.
    ++cursor;
    EXPECT_EQ(ParseHexField(cursor, failed), 0x20u);
    ASSERT_EQ(*cursor, ' ');
    // The upper-case "0X" makes this field fail, so the cursor must come back to this place and
    // not stay on the "X".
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
        // The block holds the optional prefix and 17 digits, 17 or 19 bytes in all, with no NUL
        // after them. A terminator here would hide a parser that reads one byte too far.
        std::unique_ptr<char[]> block(new char[size]);
        std::memset(block.get(), 'f', size);
        std::memcpy(block.get(), "0x", prefix);
        const char* cursor = block.get();
        bool failed = false;
        EXPECT_EQ(ParseHexField(cursor, failed), 0u);
        EXPECT_TRUE(failed);
        EXPECT_EQ(cursor, block.get());
        EXPECT_FALSE(StartsWithHexField(block.get()));
    }
}

// ---- Platform stand-ins -----------------------------------------------------------------

TEST(Platform, ParseDecimalMatchesAtoiInRange) {
    // Every input fits an int, since atoi has no defined result outside that range. Leading white
    // space and one sign are accepted and the number ends at the first other character: "12abc"
    // gives 12, "0x10" gives 0, and "+-1" and "- 5" give 0. The long run of zeros before 12 must
    // not be taken for an overflow.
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

TEST(Platform, ParseDecimalSaturatesBeyondThirtyTwoBits) {
    // The limits are written out because atoi cannot serve as the model here. 2147483648 is one
    // above the largest value, and 4294967296 is 2 to the 32nd, which would come out as 0 if only
    // the low 32 bits were kept.
    EXPECT_EQ(ParseDecimal("2147483648"), INT32_MAX);
    EXPECT_EQ(ParseDecimal("4294967296"), INT32_MAX);
    EXPECT_EQ(ParseDecimal("99999999999999999999999999"), INT32_MAX);
    EXPECT_EQ(ParseDecimal("-2147483649"), INT32_MIN);
    EXPECT_EQ(ParseDecimal("-4294967296"), INT32_MIN);
    EXPECT_EQ(ParseDecimal("-99999999999999999999999999x"), INT32_MIN);
}

// Reduces a comparison result to -1, 0 or 1, so the tests rest on its sign and not on its size.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

TEST(Platform, CompareNoCaseFoldsAsciiLettersOnly) {
    struct CompareCase {
        const char* left;
        const char* right;
        int sign;
    };
    // The pairs "[" and "{" (0x5B and 0x7B) and 0xC4 and 0xE4 differ by 0x20, just as "A" and "a"
    // do, so folding by that bit without a check for letters would make them equal. "_" is 0x5F:
    // it sorts before "a" (0x61) but after "A" (0x41), which tells folding to lower case from
    // folding to upper case.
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
        // Swapping the operands must turn the sign round, which also covers each case with the
        // longer or greater string on the other side.
        EXPECT_EQ(Sign(CompareNoCase(c.right, c.left)), -c.sign);
        // A count of 8 covers the longest string, the seven letters of "Verbose" and its NUL, so
        // the bounded comparison must agree with the unbounded one.
        EXPECT_EQ(Sign(CompareNoCaseN(c.left, c.right, 8)), c.sign);
    }
}

TEST(Platform, CompareNoCaseNStopsAtCountOrNul) {
    EXPECT_EQ(CompareNoCaseN("abcX", "ABCy", 3), 0);
    EXPECT_NE(CompareNoCaseN("abcX", "ABCy", 4), 0);
    // The NUL that ends "ab" is compared with "c" and is the smaller, so a prefix sorts first when
    // the count reaches past it.
    EXPECT_LT(CompareNoCaseN("ab", "abc", 3), 0);
    EXPECT_EQ(CompareNoCaseN("x", "y", 0), 0);
    // Both strings end at index 2, so the differing bytes behind the NUL do not count, although
    // the count of 4 would reach them.
    EXPECT_EQ(CompareNoCaseN("ab\0x", "AB\0y", 4), 0);
}

TEST(Platform, FormatsPointersAndHex64) {
    // Pointers are padded to 16 upper-case digits. FormatHex64 below uses lower case and pads to
    // only 8 digits, growing when the value needs more: 0xabcdef012 takes nine.
    EXPECT_STREQ(FormatPointer(0).c_str(), "0000000000000000");
    EXPECT_STREQ(FormatPointer(0xdeadbeef).c_str(), "00000000DEADBEEF");
    EXPECT_STREQ(FormatPointer(UINT64_MAX).c_str(), "FFFFFFFFFFFFFFFF");
    EXPECT_STREQ(FormatHex64(0).c_str(), "00000000");
    EXPECT_STREQ(FormatHex64(0x1a).c_str(), "0000001a");
    EXPECT_STREQ(FormatHex64(0xabcdef012).c_str(), "abcdef012");
    EXPECT_STREQ(FormatHex64(UINT64_MAX).c_str(), "ffffffffffffffff");
}

// ---- Text file loader -------------------------------------------------------------------

// Every byte of the block, the appended NUL included.
std::string BlockOf(const TextFile& file) {
    // The file must be loaded. An empty text gives a string of one byte, the NUL.
    return std::string(file.Text(), file.size + 1);
}

// The text is every byte up to the first NUL, which ends it for every reader.
TEST(TextFileLoad, KeepsTheBytesBeforeTheFirstNulAndAppendsANul) {
    testing::ScratchDir dir;
    // Contents with a NUL inside are built with an explicit length, because a plain literal would
    // be cut at the first NUL.
    const std::string contents[] = {
        "",
        std::string("ab\0cd", 5),
        "line\r\nnext\r\n\r\n",
        std::string("one\ntwo\n\0three\n", 14),
        std::string("\xff\x80\0\x01", 4),
    };
    for (const std::string& bytes : contents) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        testing::WriteFile(dir.File("in.bin"), bytes);
        TextFile file;
        ASSERT_TRUE(LoadTextFile(dir.File("in.bin").c_str(), file));
        ASSERT_TRUE(file.IsLoaded());
        // Without a NUL, find gives npos and substr keeps the whole string. For "ab\0cd" it gives
        // 2, so the text is "ab", size is 2, the block has 3 bytes, and endsAtNul is true because
        // 2 differs from 5.
        const std::string text = bytes.substr(0, bytes.find('\0'));
        EXPECT_EQ(file.size, text.size());
        EXPECT_EQ(BlockOf(file), text + '\0');
        EXPECT_EQ(file.endsAtNul, text.size() != bytes.size());
        EXPECT_EQ(file.lineFeeds,
                  static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
        // The route from memory must cut, terminate and count just as the route from disk does.
        TextFile fromBytes = TextFileFromBytes(bytes.data(), bytes.size());
        EXPECT_EQ(BlockOf(fromBytes), BlockOf(file));
        EXPECT_EQ(fromBytes.endsAtNul, file.endsAtNul);
        EXPECT_EQ(fromBytes.lineFeeds, file.lineFeeds);
        // Releasing must reset the fields along with the block, so that an emptied file does not
        // keep the size or the flag of the old text.
        ReleaseTextFile(file);
        EXPECT_FALSE(file.IsLoaded());
        EXPECT_EQ(file.size, 0u);
        EXPECT_FALSE(file.endsAtNul);
    }
}

TEST(TextFileLoad, FailsOnMissingFilesAndDirectoriesLeavingTheFileAlone) {
    testing::ScratchDir dir;
    testing::WriteFile(dir.File("old.txt"), "old");
    TextFile file;
    ASSERT_TRUE(LoadTextFile(dir.File("old.txt").c_str(), file));
    // The two paths fail in different ways: the missing file cannot be opened, while on POSIX a
    // folder can be opened for reading and fails only at the read.
    for (const std::string& path : {dir.File("missing.txt"), dir.Path()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(LoadTextFile(path.c_str(), file));
        ASSERT_TRUE(file.IsLoaded());
        // The length of 4 takes in the literal's own NUL, to match the one that BlockOf includes.
        EXPECT_EQ(BlockOf(file), std::string("old", 4));
    }
}

// A FIFO has no size to ask for; it must read to its end or its first NUL, whatever its
// length, and give the same block as a regular file with the same bytes. The lengths and
// the places of the NUL straddle the size of the first block the loader tries and of the
// pieces it reads after it.
#ifndef _WIN32
TEST(TextFileLoad, ReadsAFifoToItsEndOrFirstNul) {
    testing::ScratchDir dir;
    // The handler belongs to the whole process, so the previous one is kept and put back after the
    // last case.
    auto previous = std::signal(SIGPIPE, SIG_IGN);
    struct Case {
        std::size_t length;
        std::size_t nulAt;  // length for none
    };
    // 256 KiB, or 262144 bytes. The last two cases are 332144 bytes long, with the NUL at 262144
    // and at 327681.
    const std::size_t piece = std::size_t{256} << 10;
    const Case cases[] = {{0, 0},           {65535, 65535},         {65536, 65536},
                          {200003, 200003}, {200003, 65536},        {200003, 65537},
                          {200003, 0},      {piece + 70000, piece}, {piece + 70000, piece + 65537}};
    for (const Case& c : cases) {
        const std::size_t length = c.length;
        SCOPED_TRACE(std::to_string(length) + " bytes, NUL at " + std::to_string(c.nulAt));
        std::string bytes(length, '\0');
        for (std::size_t i = 0; i < length; ++i) {
            // The remainder is 0 to 254, so adding 1 gives values from 1 to 255 and no NUL arises
            // by chance: i = 0 gives 1 and i = 2 gives 8. The i / 256 term shifts the pattern
            // along, which helps to show pieces put in the wrong place.
            bytes[i] = static_cast<char>(1 + (i * 131 + i / 256) % 255);
        }
        if (c.nulAt < length) {
            bytes[c.nulAt] = '\0';
        }
        std::string fifo = dir.File("fifo");
        // mkfifo fails when the name exists, so each case has to remove its FIFO before the next
        // one makes it again.
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // The loader stops reading at a NUL and closes the FIFO: the writer then fails
        // instead of being ended by SIGPIPE.
        std::thread writer([&] {
            // Opening a FIFO for writing waits until a reader opens it, and the reader waits for a
            // writer in turn. The two ends therefore need separate threads.
            std::FILE* stream = std::fopen(fifo.c_str(), "wb");
            if (stream != nullptr) {
                std::fwrite(bytes.data(), 1, bytes.size(), stream);
                std::fclose(stream);
            }
        });
        TextFile fromFifo;
        // The result is kept and checked only after the join. An ASSERT that returned from the
        // test here would destroy a thread still joinable, which ends the whole program.
        bool loaded = LoadTextFile(fifo.c_str(), fromFifo);
        writer.join();
        std::remove(fifo.c_str());
        ASSERT_TRUE(loaded);

        testing::WriteFile(dir.File("plain"), bytes);
        TextFile fromFile;
        ASSERT_TRUE(LoadTextFile(dir.File("plain").c_str(), fromFile));
        EXPECT_EQ(fromFifo.size, c.nulAt);
        EXPECT_EQ(fromFifo.endsAtNul, c.nulAt < length);
        EXPECT_EQ(fromFifo.size, fromFile.size);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both blocks, which can be
        // hundreds of thousands of bytes long.
        EXPECT_TRUE(BlockOf(fromFifo) == BlockOf(fromFile));
    }
    std::signal(SIGPIPE, previous);
}
#endif

// The loader counts line feeds as the pieces of a file arrive; the count must be that of
// the whole text however the line feeds fall across pieces, from a file and from bytes in
// memory alike.
TEST(TextFileLoad, CountsTheLineFeedsOfTheWholeText) {
    testing::ScratchDir dir;
    // 262144 is 256 KiB; the lengths beside it end one byte before and one byte after that
    // boundary, and 700001 spans it more than once.
    for (std::size_t length : {0, 1, 262143, 262144, 262145, 700001}) {
        SCOPED_TRACE(length);
        std::string bytes(length, 'x');
        std::size_t lineFeeds = 0;
        for (std::size_t i = 0; i < length; ++i) {
            // Line feeds stand at every 61st byte, at the last byte of each full 262144 and at the
            // very end. With 262145 bytes, the last two fall on both sides of the boundary. A byte
            // that meets several conditions is counted once, and for length 0 the loop does not
            // run, so length - 1 is not reached.
            if (i % 61 == 0 || i % 262144 == 262143 || i == length - 1) {
                bytes[i] = '\n';
                ++lineFeeds;
            }
        }
        testing::WriteFile(dir.File("plain"), bytes);
        TextFile fromFile;
        ASSERT_TRUE(LoadTextFile(dir.File("plain").c_str(), fromFile));
        EXPECT_EQ(fromFile.lineFeeds, lineFeeds);
        EXPECT_EQ(TextFileFromBytes(bytes.data(), bytes.size()).lineFeeds, lineFeeds);
        ReleaseTextFile(fromFile);
        EXPECT_EQ(fromFile.lineFeeds, 0u);
    }
}

// ---- Code hash --------------------------------------------------------------------------

// The one-at-a-time hash written out plainly, as a second opinion.
std::uint32_t ReferenceHash(std::uint32_t seed, const std::string& bytes) {
    // The state is held in 64 bits and cut back to 32 by the remainder, so the products cannot
    // overflow. The factors stand for a shift and an add: 1025 is 1 + 2^10, 9 is 1 + 2^3 and 32769
    // is 1 + 2^15, while dividing by 64 and 2048 shifts right by 6 and 11.
    std::uint64_t h = seed;
    for (char c : bytes) {
        h = (h + static_cast<unsigned char>(c)) % 4294967296u;
        h = (h * 1025) % 4294967296u;
        h ^= h / 64;
    }
    h = (h * 9) % 4294967296u;
    h ^= h / 2048;
    h = (h * 32769) % 4294967296u;
    return static_cast<std::uint32_t>(h);
}

std::uint32_t SeededHash(std::uint32_t seed, const std::string& bytes) {
    // Hashing works on a half-open range of unsigned bytes, so an empty string gives two equal
    // pointers and a NUL inside is hashed like any other byte.
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    return ComputeSeededHash(seed, begin, begin + bytes.size());
}

std::uint32_t CodeHash(const std::string& bytes) {
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    return ComputeCodeHash(begin, begin + bytes.size());
}

TEST(CodeHash, SeedZeroGivesThePublishedHash) {
    // With seed 0 and no bytes, each finishing step turns 0 into 0.
    EXPECT_EQ(SeededHash(0, ""), 0u);
    EXPECT_EQ(SeededHash(0, "a"), 0xca2e9442u);
    EXPECT_EQ(SeededHash(0, "The quick brown fox jumps over the lazy dog"), 0x519e91f5u);
    // The reference is held to the same known value, since the tests below trust it for inputs
    // that have no constant of their own.
    EXPECT_EQ(ReferenceHash(0, "a"), 0xca2e9442u);
}

TEST(CodeHash, HighBytesCountAsUnsigned) {
    // Where char is signed, 0x80 taken as a char would add -128 instead of 128 to the state. The
    // length of 5 keeps the bytes behind the NUL.
    const std::string inputs[] = {"\x80", "\xff", std::string("\xfe\x00\x81 x", 5)};
    for (const std::string& bytes : inputs) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        EXPECT_EQ(SeededHash(0, bytes), ReferenceHash(0, bytes));
        EXPECT_EQ(CodeHash(bytes), ReferenceHash(HashSeed, bytes));
    }
    // A written-out constant catches a mistake that the hash and the reference might share.
    EXPECT_EQ(SeededHash(0, "\x80"), 0x277fcedbu);
}

TEST(CodeHash, LanesMixLikeEachRangeAlone) {
    std::string bytes;
    // Lanes start 61 bytes apart and read up to 64 bytes, so 300 bytes are enough for four lanes:
    // the fourth ends at 183 + 64 = 247. A fifth would end at 308, so a larger maxHashLanes needs
    // a longer string here.
    for (int i = 0; i < 300; ++i) {
        bytes += static_cast<char>(i * 53 + i / 7);
    }
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t lanes = 1; lanes <= maxHashLanes; ++lanes) {
        for (std::size_t count : {0, 1, 7, 64}) {
            std::uint32_t states[maxHashLanes];
            const unsigned char* cursors[maxHashLanes];
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                // Each lane gets its own seed and its own start, so a state or a cursor mixed up
                // between lanes changes the result.
                states[lane] = HashSeed + static_cast<std::uint32_t>(lane);
                cursors[lane] = begin + lane * 61;
            }
            MixHashLanes(states, cursors, lanes, count);
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                const unsigned char* start = begin + lane * 61;
                EXPECT_EQ(states[lane], MixHashBytes(HashSeed + static_cast<std::uint32_t>(lane),
                                                     start, start + count))
                    << lanes << " lanes, lane " << lane << ", " << count << " bytes";
                // MixHashLanes moves each cursor past the bytes it has mixed; a count of 0 leaves
                // cursors and states as they were.
                EXPECT_EQ(cursors[lane], start + count);
            }
        }
    }
}

TEST(CodeHash, PiecesMixLikeTheWholeRange) {
    std::string bytes;
    for (int i = 0; i < 61; ++i) {
        bytes += static_cast<char>(i * 37 + 200);
    }
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = begin + bytes.size();
    std::uint32_t whole = ComputeCodeHash(begin, end);
    EXPECT_EQ(whole, ReferenceHash(HashSeed, bytes));
    // The cuts at 0 and at the full length make one of the two pieces empty, which must leave the
    // state unchanged.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        std::uint32_t state = MixHashBytes(HashSeed, begin, begin + cut);
        // The unfinished state passes from one piece to the next. FinishHash belongs only after
        // the last piece, because finishing in between would alter the state that the rest is
        // mixed into.
        state = MixHashBytes(state, begin + cut, end);
        EXPECT_EQ(FinishHash(state), whole) << "cut at " << cut;
    }
}

TEST(CodeHash, EmptyRangeIsTheFinishedSeed) {
    const unsigned char byte = 0;
    // Equal pointers make the range empty, so the value of byte must not matter.
    std::uint32_t empty = ComputeCodeHash(&byte, &byte);
    EXPECT_NE(empty, 0u);
    EXPECT_EQ(empty, FinishHash(HashSeed));
    EXPECT_EQ(empty, ReferenceHash(HashSeed, ""));
}

}  // namespace
}  // namespace quorvex
