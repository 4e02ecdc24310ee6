#include "readers/SymbolTable.h"

#include <algorithm>
#include <cstring>

#include "platform/Memory.h"
#include "readers/TextScan.h"

namespace quorvex {
namespace {

constexpr std::size_t minimumSlots = 64;

// The most slots a table has: a slot word holds an entry index below half of them.
constexpr std::uint64_t maximumSlots = std::uint64_t{1} << 32;

}  // namespace

namespace detail {

void* AllocateTableBlock(std::size_t bytes) {
    void* block = AllocateBlock(bytes);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* AllocateZeroedTableBlock(std::size_t bytes) {
    void* block = AllocateTableBlock(bytes);
    if (bytes < largeBlockSize) {
        std::memset(block, 0, bytes);
    }
    return block;
}

void ReleaseTableBlock(void* block, std::size_t bytes) {
    ReleaseBlock(block, bytes);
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
        std::uint64_t wordA = LoadWord(name);
        std::uint64_t wordB = LoadWord(name + 8);
        a = std::rotl((a ^ wordA) * first, 29);
        b = std::rotl((b ^ wordB) * second, 31);
        name += 16;
        length -= 16;
    }
    if (length > 0) {
        // The last 1 to 15 bytes, in loads of fixed size that may overlap each other but
        // never pass the end; the length, mixed in first, tells the overlaps apart.
        std::uint64_t wordA;
        std::uint64_t wordB = 0;
        if (length >= 8) {
            wordA = LoadWord(name);
            wordB = LoadWord(name + length - 8);
        } else if (length >= 4) {
            std::uint32_t low;
            std::uint32_t high;
            std::memcpy(&low, name, 4);
            std::memcpy(&high, name + length - 4, 4);
            wordA = low | (std::uint64_t{high} << 32);
        } else {
            auto byte = [name](std::size_t at) {
                return std::uint64_t{static_cast<unsigned char>(name[at])};
            };
            wordA = byte(0) | (byte(length / 2) << 8) | (byte(length - 1) << 16);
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
    Slot mask = static_cast<Slot>(slotCount_ - 1);
    Slot high = hash & ~mask;
    for (std::size_t index = hash & mask;; index = (index + 1) & mask) {
        Slot slot = slots_[index];
        if (slot == 0 ||
            ((slot & ~mask) == high && std::strcmp(entries_[(slot & mask) - 1].key, name) == 0)) {
            return index;
        }
    }
}

void SymbolTable::Grow(std::size_t slotCount) {
    if (slotCount > maximumSlots) {
        throw std::bad_alloc();
    }
    Slot* grown = static_cast<Slot*>(detail::AllocateZeroedTableBlock(slotCount * sizeof(Slot)));
    // A slot keeps only the hash bits above the old slot count, so every entry is hashed
    // again; growing happens only to a table that was not reserved for its symbols.
    Slot mask = static_cast<Slot>(slotCount - 1);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const char* key = entries_[i].key;
        std::uint32_t hash = HashName(key, std::strlen(key));
        std::size_t index = hash & mask;
        while (grown[index] != 0) {
            index = (index + 1) & mask;
        }
        grown[index] = (hash & ~mask) | static_cast<Slot>(i + 1);
    }
    ReleaseSlots();
    slots_ = grown;
    slotCount_ = slotCount;
}

void SymbolTable::ReleaseSlots() {
    if (slots_ != nullptr) {
        detail::ReleaseTableBlock(slots_, slotCount_ * sizeof(Slot));
    }
    slots_ = nullptr;
    slotCount_ = 0;
}

void SymbolTable::Reserve(std::size_t count) {
    entries_.reserve(count);
    std::size_t slotCount = minimumSlots;
    while (slotCount / 2 < count) {
        slotCount *= 2;
    }
    if (slotCount > slotCount_) {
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
    if ((entries_.size() + 1) * 2 > slotCount_) {
        Grow(slotCount_ == 0 ? minimumSlots : slotCount_ * 2);
    }
    Slot mask = static_cast<Slot>(slotCount_ - 1);
    Slot& slot = slots_[FindSlot(name, hash)];
    if (slot == 0) {
        entries_.push_back(Entry{name, SymbolInfo{}});
        slot = (hash & ~mask) | static_cast<Slot>(entries_.size());
    }
    return entries_[(slot & mask) - 1].info;
}

const SymbolInfo* SymbolTable::Find(const char* name) const {
    return FindHashed(name, HashName(name, std::strlen(name)));
}

const SymbolInfo* SymbolTable::FindHashed(const char* name, std::uint32_t hash) const {
    if (entries_.empty()) {
        return nullptr;
    }
    Slot slot = slots_[FindSlot(name, hash)];
    return slot == 0 ? nullptr : &entries_[(slot & (slotCount_ - 1)) - 1].info;
}

// The entry that a lookup of a name with this hash will most likely end at: the first
// slot of its probe run that carries the same hash. Looks at a few slots only, which as a
// rule share the cache line that PrefetchSlot fetched; nullptr when none matches.
const SymbolTable::Entry* SymbolTable::LikelyEntry(std::uint32_t hash) const {
    if (slotCount_ == 0) {
        return nullptr;
    }
    Slot mask = static_cast<Slot>(slotCount_ - 1);
    std::size_t index = hash & mask;
    for (int probe = 0; probe < 8; ++probe, index = (index + 1) & mask) {
        Slot slot = slots_[index];
        if (slot == 0) {
            return nullptr;
        }
        if ((slot & ~mask) == (hash & ~mask)) {
            return &entries_[(slot & mask) - 1];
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

SymbolTable& SymbolTable::operator=(SymbolTable&& other) noexcept {
    if (this != &other) {
        Clear();
        entries_ = std::move(other.entries_);
        other.entries_ = {};
        slots_ = std::exchange(other.slots_, nullptr);
        slotCount_ = std::exchange(other.slotCount_, 0);
    }
    return *this;
}

void SymbolTable::Clear() {
    entries_ = {};
    ReleaseSlots();
}

}  // namespace quorvex
