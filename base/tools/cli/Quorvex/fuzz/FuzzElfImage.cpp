// Fuzzes the ELF reader and the code extraction behind it. The bytes are the executable,
// read through a memory stream; it is validated once for each console. When it passes, a
// function list made from its own program headers (the first and last bytes of segments,
// the byte just past them, the entry point) plus a fixed set of texts is resolved against
// a symbol table and extracted from the same stream, with and without a relative base.

#include <array>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "readers/ElfImage.h"
#include "readers/FunctionList.h"
#include "readers/SymbolTable.h"
#include "records/CheckRecord.h"
#include "records/CodeExtraction.h"
#include "records/Resolution.h"

namespace {

using quorvex::ElfImage;
using quorvex::FunctionList;

constexpr std::size_t headersUsed = 4;

// Texts that do not depend on the image: address and length pairs at the edges of the
// 32-bit and offset ranges, malformed pairs, and names the table may or may not hold.
constexpr std::array fixedTexts{
    "10000 20",   "0x10200 0x54", "0 0",     "",      "0x",        "7fffffff 1",
    "80000000 1", "100000000 10", "10 0x100000000",   "10000 main", "entry",
    "missing",    "empty",        " 10000 20",        "seg0\t1",
};

struct Symbol {
    std::string name;
    std::uint64_t address;
    std::uint64_t size;
};

std::string FormatPair(std::uint64_t address, std::uint64_t length) {
    char text[48];
    std::snprintf(text, sizeof text, "%" PRIx64 " %" PRIx64, address, length);
    return text;
}

// Symbols at the interesting places of the first program headers; the names also serve as
// function list texts.
std::vector<Symbol> MakeSymbols(const ElfImage& image) {
    std::vector<Symbol> symbols{{"entry", image.header.entry, 0x40}, {"empty", 0x10000, 0}};
    for (std::size_t index = 0; index < image.programHeaders.size() && index < headersUsed;
         ++index) {
        const quorvex::ProgramHeader& header = image.programHeaders[index];
        std::string prefix = "seg" + std::to_string(index);
        std::uint64_t end = header.vaddr + header.filesz;
        symbols.push_back({prefix, header.vaddr, header.filesz == 0 ? 1 : header.filesz});
        symbols.push_back({prefix + ".last", end - 1, 16});
        symbols.push_back({prefix + ".end", end, 1});
        symbols.push_back({prefix + ".past", end + 1, 1});
    }
    return symbols;
}

std::vector<std::string> MakeTexts(const ElfImage& image, const std::vector<Symbol>& symbols) {
    std::vector<std::string> texts(fixedTexts.begin(), fixedTexts.end());
    for (const Symbol& symbol : symbols) {
        texts.push_back(symbol.name);
    }
    for (std::size_t index = 0; index < image.programHeaders.size() && index < headersUsed;
         ++index) {
        const quorvex::ProgramHeader& header = image.programHeaders[index];
        texts.push_back(FormatPair(header.vaddr, header.filesz));
        texts.push_back(FormatPair(header.vaddr + header.filesz, 0));
    }
    return texts;
}

void ExtractFromImage(const ElfImage& image, std::FILE* stream) {
    // The names must outlive the table that points into them.
    const std::vector<Symbol> symbols = MakeSymbols(image);
    quorvex::SymbolTable table;
    for (const Symbol& symbol : symbols) {
        quorvex::SymbolInfo& info = table.FindOrAdd(symbol.name.c_str());
        info = {symbol.address, symbol.size, symbol.name.c_str()};
    }
    const std::uint64_t base = table.Find("seg0") != nullptr ? table.Find("seg0")->address : 0;
    const quorvex::VersionCode versionCode = quorvex::FormVersionCode(1, 2, 0);

    FunctionList resolvedAll;
    for (const std::string& text : MakeTexts(image, symbols)) {
        FunctionList list(1);
        list[0].text = text;
        list[0].flags = 7;
        if (!quorvex::ResolveFunctions(list, table)) {
            continue;
        }
        resolvedAll.push_back(list[0]);
        FunctionList relativeList = list;
        bool extracted = quorvex::ExtractFunctionCode(list, image, stream, 0, false, versionCode,
                                                      true);
        // An offset that was accepted fits in 32 bits as a signed magnitude.
        QUORVEX_FUZZ_EXPECT(!extracted || list[0].address <= 0xFFFFFFFFu);
        quorvex::ExtractFunctionCode(relativeList, image, stream, base, true, versionCode, true);
    }
    // All of them in one extraction, where the read buffer is reused and regrown.
    quorvex::ExtractFunctionCode(resolvedAll, image, stream, 0, false, versionCode, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorvex::fuzz::SilenceStandardOutput();
    // fmemopen wants a writable buffer even for reading.
    std::vector<char> bytes(data, data + size);
    for (quorvex::ElfKind kind : {quorvex::ElfKind::Ps3, quorvex::ElfKind::Ps4}) {
        std::FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
        QUORVEX_FUZZ_EXPECT(stream != nullptr);
        ElfImage image;
        std::FILE* opened = nullptr;
        // The reader takes the stream over and closes it when it fails.
        if (!quorvex::ReadElfImage("fuzz.elf", image, opened, kind, stream)) {
            continue;
        }
        QUORVEX_FUZZ_EXPECT(opened == stream);
        QUORVEX_FUZZ_EXPECT(image.programHeaderCount == image.header.phnum);
        QUORVEX_FUZZ_EXPECT(image.programHeaders.size() == image.programHeaderCount);
        QUORVEX_FUZZ_EXPECT(image.header.ehsize == 64 && image.header.phentsize == 56);
        QUORVEX_FUZZ_EXPECT(image.header.version == 1);
        ExtractFromImage(image, opened);
        std::fclose(opened);
    }
    return 0;
}
