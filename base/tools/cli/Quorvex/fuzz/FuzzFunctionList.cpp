// Fuzzes the function list reader: the bytes are the file's contents. Every entry it
// makes is then resolved on its own against a small symbol table, since the entries' texts
// are what resolution reads.

#include <algorithm>
#include <string>

#include "FuzzSupport.h"
#include "readers/FunctionList.h"
#include "readers/HexField.h"
#include "readers/SymbolTable.h"
#include "records/Resolution.h"

namespace {

const quorvex::SymbolTable& SmallTable() {
    static const quorvex::SymbolTable table = [] {
        quorvex::SymbolTable filled;
        struct Named {
            const char* name;
            std::uint64_t address;
            std::uint64_t size;
        };
        for (const Named& symbol : {Named{"main", 0x10000, 0x20}, Named{"0xmain", 0x10100, 8},
                                    Named{"empty", 0x10200, 0},
                                    Named{"wide", 0x123456789, 0x100000010},
                                    Named{"with space", 0x10300, 4}}) {
            filled.FindOrAdd(symbol.name) = {symbol.address, symbol.size, symbol.name};
        }
        return filled;
    }();
    return table;
}

// Resolves entry alone and checks what resolution promises about the two forms.
void ResolveAlone(const quorvex::FunctionEntry& entry) {
    quorvex::FunctionList list{entry};
    bool resolved = quorvex::ResolveFunctions(list, SmallTable());
    const quorvex::FunctionEntry& result = list.front();
    QUORVEX_FUZZ_EXPECT(result.text == entry.text && result.flags == entry.flags);
    if (!resolved) {
        return;
    }
    const char* cursor = entry.text.c_str();
    bool notHex = false;
    std::uint64_t address = quorvex::ParseHexField(cursor, notHex);
    if (notHex) {
        const quorvex::SymbolInfo* symbol = SmallTable().Find(entry.text.c_str());
        QUORVEX_FUZZ_EXPECT(symbol != nullptr && symbol->size != 0);
        QUORVEX_FUZZ_EXPECT(result.address == symbol->address);
        QUORVEX_FUZZ_EXPECT(result.length == static_cast<std::uint32_t>(symbol->size));
    } else {
        QUORVEX_FUZZ_EXPECT(result.address == address && address <= 0xFFFFFFFFu);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorvex::fuzz::SilenceStandardOutput();
    std::string text = quorvex::fuzz::MakeText(data, size);
    const char* content = text.c_str();
    std::size_t contentLength = std::strlen(content);

    quorvex::FunctionList list;
    list.emplace_back().text = "kept";  // the reader appends and never touches what was there
    quorvex::ParseFunctionListText(content, list);

    QUORVEX_FUZZ_EXPECT(list.front().text == "kept");
    // One entry at most per line.
    std::size_t lines =
        static_cast<std::size_t>(std::count(content, content + contentLength, '\n')) + 1;
    QUORVEX_FUZZ_EXPECT(list.size() - 1 <= lines);
    for (std::size_t index = 1; index < list.size(); ++index) {
        const quorvex::FunctionEntry& entry = list[index];
        // A text is cut out of one line, before any comment, without trailing blanks.
        QUORVEX_FUZZ_EXPECT(entry.text.find_first_of("\n#") == std::string::npos);
        QUORVEX_FUZZ_EXPECT(entry.text.size() <= contentLength);
        if (!entry.text.empty()) {
            char last = entry.text.back();
            QUORVEX_FUZZ_EXPECT(last != ' ' && last != '\t' && last != '\r');
        }
        QUORVEX_FUZZ_EXPECT(entry.address == 0 && entry.length == 0 && entry.hash == 0);
        ResolveAlone(entry);
    }
    return 0;
}
