// The symbol table: a map from a symbol name to its address and size. Names are never
// copied: every key and SymbolInfo::name points into the loaded symbol text, which must
// outlive the table's entries. Lookups compare names exactly, byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvex {

struct SymbolInfo {
    std::uint64_t address = 0;
    std::uint64_t size = 0;
    const char* name = nullptr;  // not owned
};

// An open-addressing hash index over a vector of entries: adding and finding cost one
// hash of the name and, as a rule, one comparison, whatever the number of symbols.
class SymbolTable {
public:
    // The entry whose name equals name (NUL-terminated); when there is none, adds one keyed
    // by this pointer with every field zero. The reference is valid until the next add.
    SymbolInfo& FindOrAdd(const char* name);
    // The same, for a name whose length the caller already knows.
    SymbolInfo& FindOrAdd(const char* name, std::size_t length);

    // The entry whose name equals name, or nullptr.
    const SymbolInfo* Find(const char* name) const;

    std::uint64_t Count() const { return entries_.size(); }

    // Removes every entry and releases the memory; the name texts are not touched.
    void Clear();

    // Makes room for count entries without growing again.
    void Reserve(std::size_t count);

private:
    struct Entry {
        const char* key;  // the first occurrence of the name
        SymbolInfo info;
    };
    // A slot holds the entry's index plus one (0 marks an empty slot) and the low bits of
    // the name's hash, so that most mismatches are settled without touching the text.
    struct Slot {
        std::uint32_t entryPlusOne;
        std::uint32_t hash;
    };

    std::size_t FindSlot(const char* name, std::uint32_t hash) const;
    void Grow(std::size_t slotCount);

    std::vector<Entry> entries_;
    std::vector<Slot> slots_;  // size 0 or a power of two, at most half full
};

}  // namespace quorvex
