/*
 * Pins down how a check record is masked, written as text and dumped. The encoding tests compare
 * EncodeCheckRecord with a separate decoder and with masks of known effect. The writer tests go
 * from FormatRecordArray on one record, through a whole list written to records.json, to one
 * record sent to several streams. The dump tests compare captured stdout with literal text. Most
 * expectations rest on two hashes derived from the built-in mask, one leaving fields as they are
 * and one inverting them, so they can be written without knowing the mask's value.
 */
#include "records/CheckRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "RecordText.h"
#include "fixtures/TestText.h"
#include "fixtures/ToolRunner.h"
#include "records/RecordsOutput.h"
#include "runs/CodeExtraction.h"

namespace quorvex {
namespace {

using testing::ListDir;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// Reads the 32 bits as two's complement, the form in which records are written: 0xFFFFFFF0 gives
// "-16".
std::string Signed(std::uint32_t value) {
    return std::to_string(static_cast<std::int32_t>(value));
}

// A hash equal to the mask makes the record mask 0, so every field is stored as it is; its
// complement makes the record mask all ones, so every field is stored inverted. One of the
// two has bit 31 set whatever the built-in mask is.
constexpr std::uint32_t plainHash = ObfuscationMask;
constexpr std::uint32_t invertingHash = ~ObfuscationMask;

// A round trip: the hash sits unmasked at index 3 because the decoder needs it to rebuild the mask
// for the other four fields.
TEST(CheckRecordEncoding, HashStaysAndEveryOtherFieldDecodesWithTheSharedMask) {
    const CheckRecord records[] = {
        {0x00030007, 0x00401000, 0x120, 0x9E3779B9, 4},
        {0xFFFFFFFF, 0xFFFFFFF0, 0xFFFFFFFF, 0x80000001, 0xFFFFFFFF},  // hash bit 31 set
        {0, 0, 0, 0, 0},
        {0x01020304, 0x10, 0x20, plainHash, 0x30},
        {0x01020304, 0x10, 0x20, invertingHash, 0x30},
    };
    for (const CheckRecord& record : records) {
        SCOPED_TRACE(record.hash);
        EncodedRecord encoded = EncodeCheckRecord(record);
        EXPECT_EQ(encoded[3], record.hash);
        CheckRecord decoded = testing::DecodeRecord(encoded);
        EXPECT_EQ(decoded.versionCode, record.versionCode);
        EXPECT_EQ(decoded.offset, record.offset);
        EXPECT_EQ(decoded.length, record.length);
        EXPECT_EQ(decoded.flags, record.flags);
    }
}

// Compares with literal arrays instead of decoding, so an encoder and decoder that were wrong in
// the same way would still be caught here.
TEST(CheckRecordEncoding, MaskComesFromTheHashAndTheBuiltInConstant) {
    CheckRecord record{0x01020304, 0x10, 0x20, plainHash, 0x30};
    EXPECT_EQ(EncodeCheckRecord(record), (EncodedRecord{0x01020304, 0x10, 0x20, plainHash, 0x30}));

    record.hash = invertingHash;
    EXPECT_EQ(EncodeCheckRecord(record),
              (EncodedRecord{~0x01020304u, ~0x10u, ~0x20u, invertingHash, ~0x30u}));

    // Different hashes hide equal fields differently; equal hashes hide them alike.
    CheckRecord first{7, 0x1000, 0x40, 0x11111111, 1};
    CheckRecord second{7, 0x1000, 0x40, 0x22222222, 1};
    // Index 1 is the offset. Both records hold 0x1000 there, so a difference can come only from
    // the masks their hashes produce.
    EXPECT_NE(EncodeCheckRecord(first)[1], EncodeCheckRecord(second)[1]);
    second.hash = first.hash;
    EXPECT_EQ(EncodeCheckRecord(first), EncodeCheckRecord(second));
}

// Every length of decimal, both signs, and the ends of 32 bits: the array's text is what
// "%d" prints for each encoded field. With the plain hash every field but the hash is
// stored as it is, so the value under test is the field.
TEST(CheckRecordWriter, ArraysHoldTheDigitsOfPrintfAtEveryLength) {
    // The ends of the signed range are listed by hand because the powers of ten below miss them:
    // 0x7FFFFFFF prints as 2147483647 and 0x80000000 as -2147483648, the longest text a field can
    // have.
    std::vector<std::uint32_t> values{0, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (std::uint32_t power = 1; power <= 1000000000u; power *= 10) {
        // Takes both sides of each change in digit count: for power 100 these are 99, 100, 101 and
        // 199. The largest, 1999999999, still fits a signed 32-bit value, so the line that negates
        // it does give a negative number.
        for (std::uint32_t value : {power - 1, power, power + 1, power * 2 - 1}) {
            values.push_back(value);
            values.push_back(0u - value);  // the negative of the same length
        }
        // Leaves before the next multiplication, since ten times this power no longer fits 32 bits
        // and would wrap.
        if (power == 1000000000u) {
            break;
        }
    }
    for (std::uint32_t value : values) {
        SCOPED_TRACE(value);
        const CheckRecord record{value, value, value, plainHash, value};
        // Room for the worst case: five fields of 11 characters, four commas, two brackets and the
        // terminator take 62 bytes.
        char expected[80];
        const int i = static_cast<std::int32_t>(value);
        std::snprintf(expected, sizeof expected, "[%d,%d,%d,%d,%d]", i, i, i,
                      static_cast<std::int32_t>(plainHash), i);
        const RecordArrayText array = FormatRecordArray(record);
        EXPECT_EQ(std::string(array.c_str()), expected);
        // The length counts the characters without the terminating null.
        EXPECT_EQ(array.length, std::string(expected).size());
    }
}

// What one WriteList call leaves behind: its success, the text it printed, the file's content, and
// the names in the directory, which would reveal any extra file left beside the output.
struct WrittenFile {
    bool written;
    std::string out;
    std::string bytes;
    std::vector<std::string> names;
};

// Takes the list through open, write and commit. A ReadResult that tests false means success, so a
// failed open skips the writing and its failure is the one reported.
WrittenFile WriteList(const ScratchDir& dir, const FunctionList& list, VersionCode versionCode) {
    WrittenFile result{};
    std::string path = dir.File("records.json");
    ::testing::internal::CaptureStdout();
    OutputFile output;
    ReadResult failure = OpenOutput(output, path.c_str());
    if (!failure) {
        // The writer gets a count and a callback instead of finished records; each record is built
        // from its list entry and the one version code shared by the list.
        WriteCheckRecords(output.Stream(), list.size(),
                          [&](std::size_t index) { return EntryRecord(list[index], versionCode); });
        failure = CommitOutput(output);
    }
    // Runs while stdout is still captured, so a failure's message ends up in the result's out and
    // the tests can compare it with the empty string.
    result.written = testing::SucceedsOrPrints(failure);
    result.out = ::testing::internal::GetCapturedStdout();
    result.bytes = ReadFile(path);
    result.names = ListDir(dir.Path());
    return result;
}

// The version code 0x00070002 is 7 * 65536 + 2 = 458754, and its complement prints as -458755. In
// the second record, length 0x100 is 256 and becomes -257, and flags 5 become -6.
TEST(CheckRecordWriter, WritesSignedDecimalsWithATrailingCommaAndNoLineEnd) {
    ScratchDir dir;
    FunctionList list(2);
    // A negative relative offset, negative flags, and a stored-as-is record.
    list[0].offset = 0xFFFFFFF0;
    list[0].length = 0x40;
    list[0].hash = plainHash;
    list[0].flags = -1;
    // The inverting hash turns every field into its complement: v becomes -v - 1.
    list[1].offset = 0;
    list[1].length = 0x100;
    list[1].hash = invertingHash;
    list[1].flags = 5;

    WrittenFile result = WriteList(dir, list, 0x00070002);

    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.bytes, "[458754,-16,64," + Signed(plainHash) + ",-1]," + "[-458755,-1,-257," +
                                Signed(invertingHash) + ",-6],");
    EXPECT_EQ(result.names, std::vector<std::string>{"records.json"});
}

// The file starts with an old record, so an empty result shows that a list without entries
// replaces earlier content instead of leaving it. The file itself must remain.
TEST(CheckRecordWriter, EmptyListEmptiesTheFile) {
    ScratchDir dir;
    WriteFile(dir.File("records.json"), "[1,2,3,4,5],");

    WrittenFile result = WriteList(dir, {}, 0x00070002);

    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.bytes, "");
    EXPECT_EQ(result.names, std::vector<std::string>{"records.json"});
}

// One record for several version codes: each stream gets the array of its own code, with
// the longest and shortest first fields and the signs of both masks.
TEST(CheckRecordWriter, EachCodeGetsItsOwnFirstFieldAndTheSameOthers) {
    ScratchDir dir;
    // As signed values these are 458754, -65536, 0 and 2147483647. The inverting record turns the
    // last two into -1 and -2147483648, so the first field ranges from one character to eleven.
    const VersionCode codes[] = {0x00070002, 0xFFFF0000, 0x00000000, 0x7FFFFFFF};
    // The version code of 0 in both records is a placeholder: the expected text holds each
    // stream's own code in that field.
    const CheckRecord records[] = {{0, 0xFFFFFFF0, 0x40, plainHash, 0xFFFFFFFF},
                                   {0, 0, 0x100, invertingHash, 5}};
    std::vector<std::FILE*> streams;
    for (std::size_t index = 0; index < std::size(codes); ++index) {
        streams.push_back(std::fopen(dir.File("out" + std::to_string(index)).c_str(), "wb"));
        ASSERT_NE(streams.back(), nullptr);
    }
    // Each call appends one array to each stream, so every file ends up with both records in this
    // order.
    for (const CheckRecord& record : records) {
        EXPECT_TRUE(WriteRecordTextForCodes(streams, codes, record));
    }
    // Closing flushes the buffered text; the files are read back only after this.
    for (std::FILE* stream : streams) {
        std::fclose(stream);
    }
    for (std::size_t index = 0; index < std::size(codes); ++index) {
        SCOPED_TRACE(index);
        const std::uint32_t code = codes[index];
        EXPECT_EQ(ReadFile(dir.File("out" + std::to_string(index))),
                  "[" + Signed(code) + ",-16,64," + Signed(plainHash) + ",-1]," + "[" +
                      Signed(~code) + ",-1,-257," + Signed(invertingHash) + ",-6],");
    }
}

// With an absolute address the offset line gains it and changes its label; with nullopt the line
// has the same shape as the others.
std::string CaptureDump(const CheckRecord& record, std::optional<std::uint64_t> absolute) {
    ::testing::internal::CaptureStdout();
    PrintRecordDump(record, absolute);
    return ::testing::internal::GetCapturedStdout();
}

TEST(CheckRecordDump, PrintsFiveAlignedLinesAndAnEmptyLine) {
    CheckRecord record{0x00070002, 0x10, 0x40, plainHash, 0xFFFFFFFF};
    // Built at run time because the hash depends on the built-in mask. Both numbers on this line
    // are the same hash, in hex and as signed decimal, since the hash is stored unmasked.
    char crcLine[64];
    std::snprintf(crcLine, sizeof crcLine, "CRC:     0x%08x (Obfuscated: %s)\n", plainHash,
                  Signed(plainHash).c_str());

    EXPECT_EQ(CaptureDump(record, std::nullopt),
              std::string("Version: 0x00070002 (Obfuscated: 458754)\n"
                          "Offset:  0x00000010 (Obfuscated: 16)\n"
                          "Length:  0x00000040 (Obfuscated: 64)\n") +
                  crcLine +
                  "Flags:   0xffffffff (Obfuscated: -1)\n"
                  "\n");
    EXPECT_EQ(CaptureDump(record, 0x0000000100000ABC),
              std::string("Version: 0x00070002 (Obfuscated: 458754)\n"
                          "Offset:  0x00000010 (Absolute 0x0000000100000ABC, ObfuscatedOfs: 16)\n"
                          "Length:  0x00000040 (Obfuscated: 64)\n") +
                  crcLine +
                  "Flags:   0xffffffff (Obfuscated: -1)\n"
                  "\n");
}

// The hex column shows the plain field and the decimal one the masked field, so the signs can
// differ: offset 0xFFFFFFF0 is masked to 15, while a length of 0 becomes -1.
TEST(CheckRecordDump, ObfuscatedValuesAreSigned) {
    CheckRecord record{0x00070002, 0xFFFFFFF0, 0, invertingHash, 0};
    char crcLine[64];
    std::snprintf(crcLine, sizeof crcLine, "CRC:     0x%08x (Obfuscated: %s)\n", invertingHash,
                  Signed(invertingHash).c_str());

    EXPECT_EQ(CaptureDump(record, 0xFFFFFFFFFFFFFFF0),
              std::string("Version: 0x00070002 (Obfuscated: -458755)\n"
                          "Offset:  0xfffffff0 (Absolute 0xFFFFFFFFFFFFFFF0, ObfuscatedOfs: 15)\n"
                          "Length:  0x00000000 (Obfuscated: -1)\n") +
                  crcLine +
                  "Flags:   0x00000000 (Obfuscated: -1)\n"
                  "\n");
}

}  // namespace
}  // namespace quorvex
