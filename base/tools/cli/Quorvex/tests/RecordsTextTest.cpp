// The records text reader: the same records and the same fault position whatever size the
// pieces of the text come in, records handed out before the text after them is read, a
// source that fails, and a records file read in small pieces.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "fixtures/ToolRunner.h"
#include "records/RecordsText.h"

namespace quorvex {
namespace {

using Records = std::vector<EncodedRecord>;
using Step = RecordsTextReader::Step;

// What a reader gave for a whole text: the records in order and how the text ended.
struct ReadOutcome {
    Records records;
    Step end = Step::End;
    TextPosition fault;
};

ReadOutcome ReadAll(RecordsTextSource& source) {
    RecordsTextReader reader(source);
    ReadOutcome outcome;
    EncodedRecord record{};
    while ((outcome.end = reader.Next(record)) == Step::Record) {
        outcome.records.push_back(record);
    }
    if (outcome.end == Step::Malformed) {
        outcome.fault = reader.Fault();
    }
    return outcome;
}

const EncodedRecord first{1, 2, 3, 4, 5};
const EncodedRecord second{0xFFFFFFFF, 0x80000000, 7, 0x7FFFFFFF, 0};

// Piece sizes that cut every token, every CR LF and every record somewhere, and 0 for the
// whole text in one piece.
const std::size_t pieceSizes[] = {1, 2, 3, 5, 7, 11, 64, 0};

struct TextCase {
    const char* name;
    std::string text;
    Records records;  // every record before the end or the fault
    bool malformed;
    std::int64_t line;  // the fault's, when malformed
    std::int64_t column;
};

TEST(RecordsTextReader, GivesTheSameRecordsAndFaultAtEveryPieceSize) {
    const std::string longNumber = "-" + std::string(40, '0') + "2147483648";
    const std::string padding(80, ' ');
    const TextCase cases[] = {
        {"Empty", "", {}, false, 0, 0},
        {"WhiteSpaceOnly", " \t\r\n\r\n ", {}, false, 0, 0},
        {"EmptyArraySpaced", "\r\n[ \r\n ]\r\n", {}, false, 0, 0},
        {"AsWritten", "[1,2,3,4,5],[-1,-2147483648,7,2147483647,0],", {first, second}, false, 0, 0},
        {"CrLfBetweenEveryToken",
         "[\r\n1\r\n,\r\n2\r\n,3,4,5\r\n]\r\n,\r\n[4294967295,2147483648,7,2147483647,-0]\r\n",
         {first, second},
         false,
         0,
         0},
        {"LeadingZerosLongerThanAPiece",
         "[0000000000001,2,3,4,0000000000005],[-1," + longNumber + ",7,2147483647,0]",
         {first, second},
         false,
         0,
         0},
        {"Enclosed",
         "[\r\n  [1,2,3,4,5],\r\n  [-1,-2147483648,7,2147483647,0],\r\n]\r\n",
         {first, second},
         false,
         0,
         0},
        {"EnclosedSingle", " [ [1,2,3,4,5] ] ", {first}, false, 0, 0},
        // Faults past the first pieces, on later lines, after records were handed out.
        {"StrayAfterTwoRecords",
         "[1,2,3,4,5],\r\n[-1,-2147483648,7,2147483647,0],\r\n  x",
         {first, second},
         true,
         3,
         3},
        {"NumberOutOfRangeAtItsFirstByte",
         "[1,2,3,4,5],\r\n[1,2,\r\n 00000000000000000004294967296,4,5]",
         {first},
         true,
         3,
         2},
        {"MinusAloneBeforeALineEnd", "[1,2,3,4,5],\r\n[1,-\r\n2,3,4,5]", {first}, true, 2, 4},
        {"MinusAtTheEnd", "[1,2,3,4,5],[-", {first}, true, 1, 14},
        {"NoCommaBetweenRecords", "[1,2,3,4,5]\r\n[1,2,3,4,5]", {first}, true, 2, 1},
        {"SixNumbers", "[1,2,3,4,5],\n[1,2,3,4,5,6]", {first}, true, 2, 11},
        {"EndsInsideARecord", "[1,2,3,4,5],\r\n[1,2", {first}, true, 2, 5},
        {"EndsAfterACrLf", "[1,2,3,4,5],[\r\n", {first}, true, 2, 1},
        {"EnclosedNotClosed", "[[1,2,3,4,5],\r\n", {first}, true, 2, 1},
        {"EnclosedThenMore", "[[1,2,3,4,5]]\r\n,", {first}, true, 2, 1},
        {"FirstRecordOpenedByItsOwnBracket", "[\r\n,", {}, true, 2, 1},
        {"NulByte", std::string("[1,2,3,4,5],\0[1,2,3,4,5]", 24), {first}, true, 1, 13},
        // Records after the first with a long text after them, read whole when the piece
        // holds them: the form the tool writes, and what only looks like it.
        {"WrittenFormAtItsLimits",
         "[1,2,3,4,5],[4294967295,2147483648,0000000007,2147483647,-0],[00000000001,2,3,4,5]," +
             padding,
         {first, second, first},
         false,
         0,
         0},
        {"BlankInsideAWrittenRecord",
         "[1,2,3,4,5],[1,2,3,4 ,5]" + padding,
         {first, first},
         false,
         0,
         0},
        {"TenDigitsAboveTheRange",
         "[1,2,3,4,5],[1,2,3,4,4294967296]" + padding,
         {first},
         true,
         1,
         22},
        {"TenDigitsBelowTheRange",
         "[1,2,3,4,5],[1,2,3,4,-2147483649]" + padding,
         {first},
         true,
         1,
         22},
        {"SixNumbersWritten", "[1,2,3,4,5],[1,2,3,4,5,6]" + padding, {first}, true, 1, 23},
        {"MinusBeforeTheClose", "[1,2,3,4,5],[1,2,3,4,-]" + padding, {first}, true, 1, 22},
    };
    for (const TextCase& c : cases) {
        for (std::size_t pieceSize : pieceSizes) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(pieceSize));
            RecordsTextInMemory source(c.text.data(), c.text.size(), pieceSize);
            ReadOutcome outcome = ReadAll(source);
            EXPECT_EQ(outcome.records, c.records);
            EXPECT_EQ(outcome.end, c.malformed ? Step::Malformed : Step::End);
            if (c.malformed) {
                EXPECT_EQ(outcome.fault.line, c.line);
                EXPECT_EQ(outcome.fault.column, c.column);
            }
        }
        // The whole-text parse is the same reader in one piece.
        SCOPED_TRACE(c.name);
        Records parsed;
        TextPosition fault;
        EXPECT_EQ(ParseRecordsText(c.text.data(), c.text.size(), parsed, fault), !c.malformed);
        EXPECT_EQ(parsed, c.records);
        if (c.malformed) {
            EXPECT_EQ(fault.line, c.line);
            EXPECT_EQ(fault.column, c.column);
        }
    }
}

// A source over a text that counts the bytes it handed out and fails once failAfter
// pieces were taken.
class CountingSource final : public RecordsTextSource {
  public:
    CountingSource(const std::string& text, std::size_t failAfter)
        : text_(text), failAfter_(failAfter) {}

    bool NextPiece(const char*& bytes, std::size_t& size) override {
        if (pieces_ == failAfter_) {
            return false;
        }
        ++pieces_;
        size = handedOut_ < text_.size() ? 1 : 0;
        bytes = text_.data() + handedOut_;
        handedOut_ += size;
        return true;
    }

    std::size_t handedOut() const { return handedOut_; }

  private:
    const std::string& text_;
    std::size_t failAfter_;
    std::size_t pieces_ = 0;
    std::size_t handedOut_ = 0;
};

// A record is handed out as soon as its ']' is read: nothing after it has been asked for,
// so a fault later in the text comes after the record, not instead of it.
TEST(RecordsTextReader, HandsOutEachRecordBeforeReadingOn) {
    const std::string text = "[1,2,3,4,5] x[";
    CountingSource source(text, text.size() + 1);
    RecordsTextReader reader(source);
    EncodedRecord record{};
    ASSERT_EQ(reader.Next(record), Step::Record);
    EXPECT_EQ(record, first);
    EXPECT_EQ(source.handedOut(), text.find(']') + 1);
    EXPECT_EQ(reader.Next(record), Step::Malformed);
    EXPECT_EQ(reader.Fault().column, 13);
    EXPECT_EQ(source.handedOut(), text.find('x') + 1);
    // Every further call gives the same step, and reads nothing more.
    EXPECT_EQ(reader.Next(record), Step::Malformed);
    EXPECT_EQ(source.handedOut(), text.find('x') + 1);
}

// A source that fails ends the text as unreadable, never as malformed or complete, with
// the records read before the failure handed out.
TEST(RecordsTextReader, ASourceThatFailsEndsTheTextUnreadable) {
    const std::string text = "[1,2,3,4,5],[-1,-2147483648,7,2147483647,0]";
    struct Case {
        std::size_t failAfter;
        Records records;
    };
    const Case cases[] = {
        {0, {}},
        {5, {}},
        {11, {first}},
        {text.size() - 1, {first}},      // inside the last record's last number
        {text.size(), {first, second}},  // before the end of the text is seen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAfter);
        CountingSource source(text, c.failAfter);
        ReadOutcome outcome = ReadAll(source);
        EXPECT_EQ(outcome.records, c.records);
        EXPECT_EQ(outcome.end, Step::Unreadable);
        RecordsTextReader again(source);
        EncodedRecord record{};
        EXPECT_EQ(again.Next(record), Step::Unreadable);
    }
}

// A file read in pieces smaller than a record gives what the text gives in one piece.
TEST(RecordsTextFile, ReadsAFileInPiecesOfAnySize) {
    testing::ScratchDir dir;
    const std::string text = "[1,2,3,4,5],\r\n[-1,-2147483648,7,2147483647,0],\r\n[1,2,3,4,5],x";
    testing::WriteFile(dir.File("r.txt"), text);
    const std::string path = dir.File("r.txt");
    for (std::size_t pieceSize :
         {std::size_t{1}, std::size_t{4}, std::size_t{13}, RecordsTextFile::defaultPieceSize}) {
        SCOPED_TRACE(pieceSize);
        RecordsTextFile source(pieceSize);
        ASSERT_TRUE(source.Open(path.c_str()));
        ReadOutcome outcome = ReadAll(source);
        EXPECT_EQ(outcome.records, (Records{first, second, first}));
        EXPECT_EQ(outcome.end, Step::Malformed);
        EXPECT_EQ(outcome.fault.line, 3);
        EXPECT_EQ(outcome.fault.column, 13);
    }
    // What is added after the file was opened is not read: "x" would be a fault.
    testing::WriteFile(dir.File("grows.txt"), "[1,2,3,4,5],");
    RecordsTextFile grows(4);
    ASSERT_TRUE(grows.Open(dir.File("grows.txt").c_str()));
    testing::WriteFile(dir.File("grows.txt"), "[1,2,3,4,5],x");
    ReadOutcome grown = ReadAll(grows);
    EXPECT_EQ(grown.records, (Records{first}));
    EXPECT_EQ(grown.end, Step::End);

    RecordsTextFile missing;
    EXPECT_FALSE(missing.Open(dir.File("missing.txt").c_str()));
    RecordsTextFile folder;
    EXPECT_FALSE(folder.Open(dir.Path().c_str()));
}

}  // namespace
}  // namespace quorvex
