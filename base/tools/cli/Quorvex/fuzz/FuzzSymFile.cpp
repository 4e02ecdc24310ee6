// Fuzzes the .sym reader: the bytes are the file's contents, loaded as the loader would.

#include "FuzzSupport.h"
#include "readers/SymFile.h"
#include "readers/SymbolTable.h"

namespace {

// A symbol that the table held before the read; the reader adds to the table without
// emptying it, unless the read fails.
constexpr char preloadedName[] = "preloaded symbol";

// A name the table gives back must be the text that was asked for, lie inside the loaded
// text and hold no byte that ends a name.
void CheckFound(const quorvex::SymbolTable& table, const quorvex::TextFile& text,
                const char* name) {
    const quorvex::SymbolInfo* info = table.Find(name);
    if (info == nullptr) {
        return;
    }
    QUORVEX_FUZZ_EXPECT(info->name != nullptr && std::strcmp(info->name, name) == 0);
    if (info->name != preloadedName) {
        QUORVEX_FUZZ_EXPECT(info->name >= text.Text() && info->name <= text.Text() + text.size);
        for (const char* at = info->name; *at != '\0'; ++at) {
            QUORVEX_FUZZ_EXPECT(static_cast<signed char>(*at) >= 32);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorvex::fuzz::SilenceStandardOutput();
    quorvex::TextFile text = quorvex::fuzz::MakeTextFile(data, size);
    std::size_t textLength = std::strlen(text.Text());

    quorvex::SymbolTable table;
    quorvex::SymbolInfo& preloaded = table.FindOrAdd(preloadedName);
    preloaded = {0x1000, 0x10, preloadedName};

    bool parsed = quorvex::ParseSymText("fuzz.sym", text, table);
    if (!parsed) {
        QUORVEX_FUZZ_EXPECT(!text.IsLoaded());
        QUORVEX_FUZZ_EXPECT(table.Count() == 0);
        QUORVEX_FUZZ_EXPECT(table.Find(preloadedName) == nullptr);
        return 0;
    }
    QUORVEX_FUZZ_EXPECT(text.IsLoaded());
    QUORVEX_FUZZ_EXPECT(table.Find(preloadedName) != nullptr);
    // Every line of the text adds at most one name, and every line takes at least one byte.
    QUORVEX_FUZZ_EXPECT(table.Count() <= textLength + 1);
    for (const char* name : {preloadedName, "", "main", ".init", "_start"}) {
        CheckFound(table, text, name);
    }
    return 0;
}
