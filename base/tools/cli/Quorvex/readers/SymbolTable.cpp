#include "readers/SymbolTable.h"

#include <cstring>

namespace quorvex {
namespace {

// A word-at-a-time hash of the name's bytes: names are long enough (mangled C++ names)
// that a byte-serial hash would dominate the loading of a large symbol file.
std::uint32_t HashName(const char* name, std::size_t length) {
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = length * multiplier;
    while (length >= 8) {
        std::uint64_t word;
        std::memcpy(&word, name, 8);
        h = (h ^ word) * multiplier;
        h ^= h >> 29;
        name += 8;
        length -= 8;
    }
    if (length > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, name, length);
        h = (h ^ word) * multiplier;
        h ^= h >> 29;
    }
    h *= multiplier;
    return static_cast<std::uint32_t>(h >> 32);
}

constexpr std::size_t minimumSlots = 64;

}  // namespace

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
    std::vector<Slot> old(slotCount, Slot{0, 0});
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
    if ((entries_.size() + 1) * 2 > slots_.size()) {
        Grow(slots_.empty() ? minimumSlots : slots_.size() * 2);
    }
    std::uint32_t hash = HashName(name, length);
    Slot& slot = slots_[FindSlot(name, hash)];
    if (slot.entryPlusOne == 0) {
        entries_.push_back(Entry{name, SymbolInfo{}});
        slot.entryPlusOne = static_cast<std::uint32_t>(entries_.size());
        slot.hash = hash;
    }
    return entries_[slot.entryPlusOne - 1].info;
}

const SymbolInfo* SymbolTable::Find(const char* name) const {
    if (entries_.empty()) {
        return nullptr;
    }
    const Slot& slot = slots_[FindSlot(name, HashName(name, std::strlen(name)))];
    return slot.entryPlusOne == 0 ? nullptr : &entries_[slot.entryPlusOne - 1].info;
}

void SymbolTable::Clear() {
    entries_ = {};
    slots_ = {};
}

}  // namespace quorvex
