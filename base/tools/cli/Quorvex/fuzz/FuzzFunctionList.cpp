// Fuzzes the function list reader: the bytes are the file's contents. A plain reading of
// the same bytes, line by line, says which entries the list must get. Every entry is then
// resolved on its own against a small symbol table, since the entries' texts are what
// resolution reads.

#include <algorithm>
#include <string>

#include "FuzzSupport.h"
#include "readers/FunctionList.h"
#include "readers/HexField.h"
#include "readers/PortableText.h"
#include "readers/SymbolTable.h"
#include "runs/Resolution.h"

namespace {

bool IsTrailingBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

void TrimTrailingBlanks(std::string& content) {
    while (!content.empty() && IsTrailingBlank(content.back())) {
        content.pop_back();
    }
}

// A line's content runs to its line feed or to a "#"; trailing spaces, tabs and CRs go;
// the bytes after the last space or tab (the first byte never counts) are the flags, read
// as atoi reads them, and the text is what stands before that blank, trimmed again.
quorvex::FunctionList ReadListPlainly(const std::string& text) {
    quorvex::FunctionList list;
    std::size_t cursor = 0;
    while (cursor < text.size()) {
        std::size_t end = std::min(text.find_first_of("#\n", cursor), text.size());
        std::string content = text.substr(cursor, end - cursor);
        cursor = end;
        if (cursor < text.size() && text[cursor] == '#') {
            cursor = std::min(text.find('\n', cursor), text.size());
        }
        while (cursor < text.size() && (text[cursor] == '\r' || text[cursor] == '\n')) {
            ++cursor;
        }
        TrimTrailingBlanks(content);
        if (content.empty()) {
            continue;
        }
        quorvex::FunctionEntry entry;
        std::size_t separator = content.find_last_of(" \t");
        if (separator != std::string::npos && separator != 0) {
            entry.flags = quorvex::ParseDecimal(content.substr(separator + 1).c_str());
            content.erase(separator);
            TrimTrailingBlanks(content);
        }
        entry.text = content;
        list.push_back(entry);
    }
    return list;
}

const quorvex::SymbolTable& SmallTable() {
    static const quorvex::SymbolTable table = [] {
        quorvex::SymbolTable filled;
        struct Named {
            const char* name;
            std::uint64_t address;
            std::uint64_t size;
        };
        for (const Named& symbol :
             {Named{"main", 0x10000, 0x20}, Named{"0xmain", 0x10100, 8}, Named{"empty", 0x10200, 0},
              Named{"wide", 0x123456789, 0x100000010}, Named{"with space", 0x10300, 4}}) {
            filled.FindOrAdd(symbol.name) = {symbol.address, symbol.size, symbol.name};
        }
        return filled;
    }();
    return table;
}

// Resolves entry alone and checks what resolution promises about the two forms: a text
// that starts with a hexadecimal field is an address (32-bit) and length, any other text
// a name the table must hold with a non-zero size.
void ResolveAlone(const quorvex::FunctionEntry& entry) {
    const char* cursor = entry.text.c_str();
    bool isName = false;
    std::uint64_t address = quorvex::ParseHexField(cursor, isName);

    // Without symbols only the address and length form can resolve.
    quorvex::FunctionList alone{entry};
    QUORVEX_FUZZ_EXPECT(quorvex::ResolveFunctions(alone, quorvex::SymbolTable()) || !isName);

    quorvex::FunctionList list{entry};
    bool resolved = !quorvex::ResolveFunctions(list, SmallTable());
    const quorvex::FunctionEntry& result = list.front();
    QUORVEX_FUZZ_EXPECT(result.text == entry.text && result.flags == entry.flags);
    if (!resolved) {
        return;
    }
    if (isName) {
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
    const quorvex::FunctionList expected = ReadListPlainly(text.c_str());

    quorvex::FunctionList list;
    list.emplace_back().text = "kept";  // the reader appends and never touches what was there
    quorvex::ParseFunctionListText(text.c_str(), list);

    QUORVEX_FUZZ_EXPECT(list.front().text == "kept");
    QUORVEX_FUZZ_EXPECT(list.size() == expected.size() + 1);
    for (std::size_t index = 0; index < expected.size(); ++index) {
        const quorvex::FunctionEntry& entry = list[index + 1];
        QUORVEX_FUZZ_EXPECT(entry.text == expected[index].text);
        QUORVEX_FUZZ_EXPECT(entry.flags == expected[index].flags);
        QUORVEX_FUZZ_EXPECT(entry.address == 0 && entry.length == 0 && entry.hash == 0);
        ResolveAlone(entry);
    }
    return 0;
}
