// Fuzzes the linker map reader: the bytes are the file's contents, loaded as the loader
// would. Every name the map gives stands at column 48 of a line, so after a read each
// line's column 48 is looked up and what the table holds there is checked.

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "readers/MapFile.h"
#include "readers/SymbolTable.h"

namespace {

constexpr std::size_t nameColumn = 48;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The starts of the lines of text, taking every run of CR and LF bytes as one line end,
// as the reader does.
std::vector<std::size_t> FindLineStarts(const std::string& text) {
    std::vector<std::size_t> starts{0};
    for (std::size_t index = 0; index < text.size();) {
        if (!IsLineEnd(text[index])) {
            ++index;
            continue;
        }
        while (index < text.size() && IsLineEnd(text[index])) {
            ++index;
        }
        starts.push_back(index);
    }
    return starts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorvex::fuzz::SilenceStandardOutput();
    quorvex::TextFile text = quorvex::fuzz::MakeTextFile(data, size);
    // What the reader sees, before it cuts names out of the text in place.
    const std::string original(text.Text());

    quorvex::SymbolTable table;
    bool parsed = quorvex::ParseMapText("fuzz.map", text, table);
    if (!parsed) {
        QUORVEX_FUZZ_EXPECT(!text.IsLoaded());
        QUORVEX_FUZZ_EXPECT(table.Count() == 0);
        return 0;
    }
    QUORVEX_FUZZ_EXPECT(text.IsLoaded());
    QUORVEX_FUZZ_EXPECT(original.compare(0, sizeof quorvex::MapHeader - 1, quorvex::MapHeader) ==
                        0);

    std::uint64_t found = 0;
    for (std::size_t start : FindLineStarts(original)) {
        std::size_t column = start + nameColumn;
        if (column >= original.size()) {
            continue;
        }
        const char* candidate = text.Text() + column;
        const quorvex::SymbolInfo* info = table.Find(candidate);
        if (info == nullptr) {
            continue;
        }
        // The later line of a name seen twice wins; each distinct name is counted once,
        // at the line its SymbolInfo points to.
        QUORVEX_FUZZ_EXPECT(std::strcmp(info->name, candidate) == 0);
        QUORVEX_FUZZ_EXPECT(info->name >= text.Text() + nameColumn &&
                            info->name < text.Text() + original.size());
        QUORVEX_FUZZ_EXPECT(static_cast<signed char>(info->name[0]) > 32);
        QUORVEX_FUZZ_EXPECT(static_cast<signed char>(info->name[-1]) <= 32);
        if (info->name == candidate) {
            ++found;
        }
    }
    // The names found at column 48 are names the table holds; a name may also come from a
    // column that this walk does not see as 48 (the end of a name cut short by a byte
    // 0x80 to 0xFF does not end the line), so the count is a lower bound only.
    QUORVEX_FUZZ_EXPECT(found <= table.Count());
    return 0;
}
