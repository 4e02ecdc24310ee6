#include "records/Resolution.h"

#include <cstdio>

#include "readers/HexField.h"
#include "readers/Platform.h"

namespace quorvex {
namespace {

constexpr std::uint64_t max32 = 0xFFFFFFFFu;

// Between the address and the length any run of spaces, control bytes and bytes 0x80 to
// 0xFF is passed over (the bytes whose signed 8-bit value is at most 32).
const char* SkipSeparators(const char* cursor) {
    while (*cursor != '\0' && static_cast<signed char>(*cursor) <= 32) {
        ++cursor;
    }
    return cursor;
}

// "address length": the length is required to be a well-formed field too; whatever follows
// the space after it is ignored.
bool ResolveAddressAndLength(FunctionEntry& entry, std::uint64_t address, const char* cursor) {
    if (address > max32) {
        std::printf("Invalid address: 0x%s. Address must be 32-bit.\n",
                    FormatPointer(address).c_str());
        return false;
    }
    entry.address = address;
    const char* lengthStart = SkipSeparators(cursor);
    const char* lengthEnd = lengthStart;
    bool failed = false;
    std::uint64_t length = ParseHexField(lengthEnd, failed);
    if (failed) {
        std::printf("Invalid address & length or symbol name: \"%s\".\n", entry.text.c_str());
        return false;
    }
    if (length > max32) {
        std::printf("Invalid length: %.*s. Length must be 32-bit.\n",
                    static_cast<int>(lengthEnd - lengthStart), lengthStart);
        return false;
    }
    entry.length = static_cast<std::uint32_t>(length);
    return true;
}

bool ResolveSymbol(FunctionEntry& entry, const SymbolTable& table) {
    const char* name = entry.text.c_str();
    if (table.Count() == 0) {
        std::printf(
            "Symbol \"%s\" referenced in function list file, but no symbol file was specified "
            "with -sym.\n",
            name);
        return false;
    }
    const SymbolInfo* symbol = table.Find(name);
    if (symbol == nullptr) {
        std::printf("Could not find symbol \"%s\" in the symbol file.\n", name);
        return false;
    }
    if (symbol->size == 0) {
        std::printf("Symbol \"%s\" has a length of 0.\n", name);
        return false;
    }
    entry.address = symbol->address;
    entry.length = static_cast<std::uint32_t>(symbol->size);
    return true;
}

// A text that starts with a well-formed hexadecimal field is an address and length; any
// other text is a symbol name.
bool ResolveEntry(FunctionEntry& entry, const SymbolTable& table) {
    const char* cursor = entry.text.c_str();
    bool failed = false;
    std::uint64_t address = ParseHexField(cursor, failed);
    if (!failed) {
        return ResolveAddressAndLength(entry, address, cursor);
    }
    return ResolveSymbol(entry, table);
}

}  // namespace

bool ResolveFunctions(FunctionList& list, const SymbolTable& table) {
    for (FunctionEntry& entry : list) {
        if (!ResolveEntry(entry, table)) {
            return false;
        }
    }
    return true;
}

}  // namespace quorvex
