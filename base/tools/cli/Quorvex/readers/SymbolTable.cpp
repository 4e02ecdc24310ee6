#include "readers/SymbolTable.h"

#include <algorithm>
#include <cstring>

#include "platform/Memory.h"

namespace quorvex {
namespace {

constexpr std::size_t minimumSlots = 64;

// Blocks from this size on are mapped on their own, on huge-page boundaries.
constexpr std::size_t largeBlockSize = 2 * hugePageSize;

// Starts loading the cache line at address; a hint only.
inline void PrefetchLine(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    static_cast<void>(address);
#endif
}

}  // namespace

namespace detail {

void* AllocateTableBlock(std::size_t bytes) {
    if (bytes < largeBlockSize) {
        return ::operator new(bytes);
    }
    void* block = AllocateLargeBlock(bytes);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void ReleaseTableBlock(void* block, std::size_t bytes) {
    if (bytes < largeBlockSize) {
        ::operator delete(block);
        return;
    }
    ReleaseLargeBlock(block, bytes);
}

}  // namespace detail

// A word-at-a-time hash of the name's bytes: names are long enough (mangled C++ names)
// that a byte-serial hash would dominate the loading of a large symbol file. Two lanes
// take 16 bytes a round, each a short chain of xor, multiply and rotate, and a final mix
// spreads every input bit over the low bits that pick the slot.
std::uint32_t SymbolTable::HashName(const char* name, std::size_t length) {
    constexpr std::uint64_t first = 0x9E3779B97F4A7C15ull;
    constexpr std::uint64_t second = 0xC2B2AE3D27D4EB4Full;
    std::uint64_t a = length * first;
    std::uint64_t b = 0x27D4EB2F165667C5ull;
    while (length >= 16) {
        std::uint64_t wordA;
        std::uint64_t wordB;
        std::memcpy(&wordA, name, 8);
        std::memcpy(&wordB, name + 8, 8);
        a = std::rotl((a ^ wordA) * first, 29);
        b = std::rotl((b ^ wordB) * second, 31);
        name += 16;
        length -= 16;
    }
    if (length > 0) {
        std::uint64_t wordA = 0;
        std::uint64_t wordB = 0;
        std::memcpy(&wordA, name, length < 8 ? length : 8);
        if (length > 8) {
            std::memcpy(&wordB, name + 8, length - 8);
        }
        a = std::rotl((a ^ wordA) * first, 29);
        b = std::rotl((b ^ wordB) * second, 31);
    }
    std::uint64_t h = a ^ std::rotl(b, 32);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
}

std::size_t SymbolTable::FindSlot(const char* name, std::uint32_t hash) const {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t index = hash & mask;; index = (index + 1) & mask) {
        const Slot& slot = slots_[index];
        if (slot.entryPlusOne == 0 ||
            (slot.hash == hash && std::strcmp(entries_[slot.entryPlusOne - 1].key, name) == 0)) {
            return index;
        }
    }
}

void SymbolTable::Grow(std::size_t slotCount) {
    decltype(slots_) old(slotCount, Slot{0, 0});
    old.swap(slots_);
    std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.entryPlusOne != 0) {
            std::size_t index = slot.hash & mask;
            while (slots_[index].entryPlusOne != 0) {
                index = (index + 1) & mask;
            }
            slots_[index] = slot;
        }
    }
}

void SymbolTable::ReserveForLines(const char* begin, const char* end) {
    // One pass over the whole text, which the compiler vectorizes.
    Reserve(entries_.size() + static_cast<std::size_t>(std::count(begin, end, '\n')) + 1);
}

void SymbolTable::Reserve(std::size_t count) {
    entries_.reserve(count);
    std::size_t slotCount = minimumSlots;
    while (slotCount / 2 < count) {
        slotCount *= 2;
    }
    if (slotCount > slots_.size()) {
        Grow(slotCount);
    }
}

SymbolInfo& SymbolTable::FindOrAdd(const char* name) {
    return FindOrAdd(name, std::strlen(name));
}

SymbolInfo& SymbolTable::FindOrAdd(const char* name, std::size_t length) {
    return FindOrAddHashed(name, HashName(name, length));
}

SymbolInfo& SymbolTable::FindOrAddHashed(const char* name, std::uint32_t hash) {
    if ((entries_.size() + 1) * 2 > slots_.size()) {
        Grow(slots_.empty() ? minimumSlots : slots_.size() * 2);
    }
    Slot& slot = slots_[FindSlot(name, hash)];
    if (slot.entryPlusOne == 0) {
        entries_.push_back(Entry{name, SymbolInfo{}});
        slot.entryPlusOne = static_cast<std::uint32_t>(entries_.size());
        slot.hash = hash;
    }
    return entries_[slot.entryPlusOne - 1].info;
}

const SymbolInfo* SymbolTable::Find(const char* name) const {
    return FindHashed(name, HashName(name, std::strlen(name)));
}

const SymbolInfo* SymbolTable::FindHashed(const char* name, std::uint32_t hash) const {
    if (entries_.empty()) {
        return nullptr;
    }
    const Slot& slot = slots_[FindSlot(name, hash)];
    return slot.entryPlusOne == 0 ? nullptr : &entries_[slot.entryPlusOne - 1].info;
}

void SymbolTable::PrefetchSlot(std::uint32_t hash) const {
    if (!slots_.empty()) {
        PrefetchLine(&slots_[hash & (slots_.size() - 1)]);
    }
}

// The entry that a lookup of a name with this hash will most likely end at: the first
// slot of its probe run that carries the same hash. Looks at a few slots only, which as a
// rule share the cache line that PrefetchSlot fetched; nullptr when none matches.
const SymbolTable::Entry* SymbolTable::LikelyEntry(std::uint32_t hash) const {
    if (slots_.empty()) {
        return nullptr;
    }
    std::size_t mask = slots_.size() - 1;
    std::size_t index = hash & mask;
    for (int probe = 0; probe < 8; ++probe, index = (index + 1) & mask) {
        const Slot& slot = slots_[index];
        if (slot.entryPlusOne == 0) {
            return nullptr;
        }
        if (slot.hash == hash) {
            return &entries_[slot.entryPlusOne - 1];
        }
    }
    return nullptr;
}

void SymbolTable::PrefetchEntry(std::uint32_t hash) const {
    if (const Entry* entry = LikelyEntry(hash)) {
        PrefetchLine(entry);
    }
}

void SymbolTable::PrefetchKey(std::uint32_t hash) const {
    if (const Entry* entry = LikelyEntry(hash)) {
        // Both cache lines that the name's first 64 bytes can straddle; a prefetch past
        // the end of the text is harmless.
        PrefetchLine(entry->key);
        PrefetchLine(entry->key + 63);
    }
}

void SymbolTable::Clear() {
    entries_ = {};
    slots_ = {};
}

}  // namespace quorvex
