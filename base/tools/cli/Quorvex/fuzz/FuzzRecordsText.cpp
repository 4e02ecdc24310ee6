// Fuzzes the records text reader. The bytes are a records file. What the reader promises:
// - a fault points at a place inside the text or just past its end, and never at white
//   space;
// - the records before a fault are exactly what the text up to the fault holds: that
//   prefix reads as the same records, or fails at its own end;
// - what the writer writes for the records read, the run of elements and the same run
//   pasted inside one array over several lines, reads back to the same records;
// - the text read in small pieces, of a size the first byte picks, gives the same records
//   and the same end or fault as read in one piece.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "records/CheckRecord.h"
#include "records/RecordsText.h"

namespace {

using quorvex::EncodedRecord;
using quorvex::TextPosition;

// The byte offset that a line and column name, walking the text; size + 1 when the text
// has no such place.
std::size_t OffsetOf(const std::string& text, TextPosition position) {
    std::size_t at = 0;
    for (std::int64_t line = 1; line < position.line; ++line) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            return text.size() + 1;
        }
        at = end + 1;
    }
    std::size_t column = static_cast<std::size_t>(position.column - 1);
    std::size_t lineEnd = text.find('\n', at);
    std::size_t limit = lineEnd == std::string::npos ? text.size() : lineEnd;
    return at + column <= limit ? at + column : text.size() + 1;
}

// The records file the tool writes for these records.
std::string WrittenText(const std::vector<EncodedRecord>& records) {
    std::string text;
    for (const EncodedRecord& record : records) {
        text += quorvex::FormatRecordArray(quorvex::DecodeCheckRecord(record)).c_str();
        text += ',';
    }
    return text;
}

bool Parse(const std::string& text, std::vector<EncodedRecord>& records, TextPosition& fault) {
    return quorvex::ParseRecordsText(text.data(), text.size(), records, fault);
}

void ExpectReadsBack(const std::string& text, const std::vector<EncodedRecord>& records) {
    std::vector<EncodedRecord> again;
    TextPosition fault;
    QUORVEX_FUZZ_EXPECT(Parse(text, again, fault));
    QUORVEX_FUZZ_EXPECT(again == records);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = quorvex::fuzz::MakeText(data, size);
    std::vector<EncodedRecord> records;
    TextPosition fault{0, 0};
    const bool parsed = Parse(text, records, fault);

    if (!parsed) {
        QUORVEX_FUZZ_EXPECT(fault.line >= 1 && fault.column >= 1);
        const std::size_t at = OffsetOf(text, fault);
        QUORVEX_FUZZ_EXPECT(at <= text.size());
        if (at < text.size()) {
            const char c = text[at];
            QUORVEX_FUZZ_EXPECT(c != ' ' && c != '\t' && c != '\r' && c != '\n');
        }
        std::vector<EncodedRecord> before;
        TextPosition prefixFault;
        if (Parse(text.substr(0, at), before, prefixFault)) {
            QUORVEX_FUZZ_EXPECT(before == records);
        } else {
            QUORVEX_FUZZ_EXPECT(OffsetOf(text, prefixFault) == at);
            QUORVEX_FUZZ_EXPECT(before == records);
        }
    }

    const std::size_t pieceSize = text.empty() ? 1 : static_cast<unsigned char>(text[0]) % 13 + 1;
    quorvex::RecordsTextInMemory pieces(text.data(), text.size(), pieceSize);
    quorvex::RecordsTextReader reader(pieces);
    std::vector<EncodedRecord> inPieces;
    EncodedRecord record{};
    quorvex::RecordsTextReader::Step step;
    while ((step = reader.Next(record)) == quorvex::RecordsTextReader::Step::Record) {
        inPieces.push_back(record);
    }
    QUORVEX_FUZZ_EXPECT(inPieces == records);
    QUORVEX_FUZZ_EXPECT(step == (parsed ? quorvex::RecordsTextReader::Step::End
                                        : quorvex::RecordsTextReader::Step::Malformed));
    if (!parsed) {
        QUORVEX_FUZZ_EXPECT(reader.Fault().line == fault.line &&
                            reader.Fault().column == fault.column);
    }

    const std::string written = WrittenText(records);
    ExpectReadsBack(written, records);
    std::string pasted = "[\r\n";
    for (std::size_t index = 0; index < records.size(); ++index) {
        pasted += " \t" + WrittenText({records[index]});
        if (index + 1 == records.size()) {
            pasted.pop_back();  // the last comma left out
        }
        pasted += "\n";
    }
    ExpectReadsBack(pasted + "]", records);
    return 0;
}
