// The symbol table: a map from a symbol name to its address and size. Names are never
// copied: every key and SymbolInfo::name points into the loaded symbol text, which must
// outlive the table's entries. Lookups compare names exactly, byte for byte. Beside the
// table, the pieces that the .sym and map readers share to fill it quickly: a queue of
// adds and the end of a name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "readers/TextScan.h"

namespace quorvex {

struct SymbolInfo {
    std::uint64_t address = 0;
    std::uint64_t size = 0;
    const char* name = nullptr;  // not owned
};

namespace detail {
// Blocks for the table's arrays; a failure throws std::bad_alloc, as operator new does.
void* AllocateTableBlock(std::size_t bytes);
// The same, every byte zero: large blocks come zero-filled from the system and are not
// written here, so that their pages are first touched when the table fills them.
void* AllocateZeroedTableBlock(std::size_t bytes);
void ReleaseTableBlock(void* block, std::size_t bytes);
}  // namespace detail

// Memory for the table's large arrays: blocks of a few MiB and more are mapped on their
// own and asked for huge pages, so that filling a table of millions of symbols takes a
// few hundred page faults instead of tens of thousands, and lookups miss the TLB less.
template <typename T>
struct LargeBlockAllocator {
    using value_type = T;
    LargeBlockAllocator() = default;
    template <typename U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) {}
    T* allocate(std::size_t count) {
        if (count > SIZE_MAX / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(detail::AllocateTableBlock(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) {
        detail::ReleaseTableBlock(block, count * sizeof(T));
    }
    template <typename U>
    bool operator==(const LargeBlockAllocator<U>&) const {
        return true;
    }
};

// An open-addressing hash index over a vector of entries: adding and finding cost one
// hash of the name and, as a rule, one comparison, whatever the number of symbols.
class SymbolTable {
  public:
    SymbolTable() = default;
    SymbolTable(SymbolTable&& other) noexcept { *this = std::move(other); }
    SymbolTable& operator=(SymbolTable&& other) noexcept;
    ~SymbolTable() { Clear(); }

    // The entry whose name equals name (NUL-terminated); when there is none, adds one keyed
    // by this pointer with every field zero. The reference is valid until the next add.
    SymbolInfo& FindOrAdd(const char* name);
    // The same, for a name whose length the caller already knows.
    SymbolInfo& FindOrAdd(const char* name, std::size_t length);

    // The entry whose name equals name, or nullptr.
    const SymbolInfo* Find(const char* name) const;

    std::uint64_t Count() const { return entries_.size(); }

    // Calls visit with every entry, in the order the names were first added.
    template <typename Visit>
    void ForEach(Visit visit) const {
        for (const Entry& entry : entries_) {
            visit(entry.info);
        }
    }

    // Removes every entry and releases the memory; the name texts are not touched.
    void Clear();

    // Makes room for count entries without growing again.
    void Reserve(std::size_t count);

    // Makes room for one more symbol per line of a text of lineFeeds line feeds, which a
    // reader is about to add from. A file of CR-only lines grows as it goes.
    void ReserveForLines(std::size_t lineFeeds) { Reserve(Count() + lineFeeds + 1); }

    // Lookups in a row. In a table of millions of names every add or find waits for a few
    // cache misses, one after the other: the slot, then the entry it names, then that
    // entry's name text. A caller that knows the names it will add or look up next hashes
    // them ahead with HashName and starts those reads early, stage by stage, so that the
    // memory arrives while it works on the names before. Prefetching changes nothing in
    // the table and no result.
    static std::uint32_t HashName(const char* name, std::size_t length);
    // Stage 1: the slot where a name of this hash is probed first.
    void PrefetchSlot(std::uint32_t hash) const {
        if (slotCount_ != 0) {
            PrefetchLine(&slots_[hash & (slotCount_ - 1)]);
        }
    }
    // Stage 2, once the slot has arrived: the entry the lookup will end at.
    void PrefetchEntry(std::uint32_t hash) const;
    // Stage 3, once the entry has arrived: the first 64 bytes of its name text.
    void PrefetchKey(std::uint32_t hash) const;
    // FindOrAdd and Find for a name whose HashName the caller has.
    SymbolInfo& FindOrAddHashed(const char* name, std::uint32_t hash);
    const SymbolInfo* FindHashed(const char* name, std::uint32_t hash) const;

    // Starts loading the cache line at address; a hint only.
    static void PrefetchLine(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
        __builtin_prefetch(address);
#else
        static_cast<void>(address);
#endif
    }

  private:
    struct Entry {
        const char* key;  // the first occurrence of the name
        SymbolInfo info;
    };
    // 0 marks an empty slot. Otherwise the bits below the slot count (a power of two) hold
    // the entry's index plus one, which stays below half the slot count, and the bits
    // above are those of the name's hash: the slot's position gives the low bits of the
    // hash, so one 32-bit word settles most mismatches without touching the entry.
    using Slot = std::uint32_t;

    std::size_t FindSlot(const char* name, std::uint32_t hash) const;
    const Entry* LikelyEntry(std::uint32_t hash) const;
    void Grow(std::size_t slotCount);
    void ReleaseSlots();

    std::vector<Entry, LargeBlockAllocator<Entry>> entries_;
    Slot* slots_ = nullptr;
    // 0 or a power of two, at most 2^32, at least twice the entries.
    std::size_t slotCount_ = 0;
};

// The names a run can look up, for symbol sources that keep only those: a source of millions
// of symbols then holds no more than the few thousand a function list names. Names are not
// copied: each must outlive the set and every table that a source filled through it, whose
// keys and SymbolInfo::name are then the set's own pointers.
class WantedNames {
  public:
    // Adds name (NUL-terminated); a name added twice is held once, by its first pointer.
    void Add(const char* name) {
        const std::size_t length = std::strlen(name);
        SymbolInfo& info = names_.FindOrAdd(name, length);
        if (info.name == nullptr) {
            info.name = name;
            bytes_ += length + 1;
        }
    }

    // The set's pointer for the name equal to name (NUL-terminated) of this HashName, or
    // nullptr when the set does not hold it.
    const char* Find(const char* name, std::uint32_t hash) const {
        const SymbolInfo* info = names_.FindHashed(name, hash);
        return info == nullptr ? nullptr : info->name;
    }

    std::uint64_t Count() const { return names_.Count(); }

    // The bytes of every name held with its NUL: what a copy of each takes.
    std::size_t Bytes() const { return bytes_; }

    // Makes room for count names without growing again.
    void Reserve(std::size_t count) { names_.Reserve(count); }

    // The stages of SymbolTable's prefetch for a Find of a name of this hash; hints only.
    void PrefetchSlot(std::uint32_t hash) const { names_.PrefetchSlot(hash); }
    void PrefetchEntry(std::uint32_t hash) const { names_.PrefetchEntry(hash); }
    void PrefetchKey(std::uint32_t hash) const { names_.PrefetchKey(hash); }

  private:
    SymbolTable names_;
    std::size_t bytes_ = 0;
};

// What adding a symbol does to the entry of its name, as the text readers add: the entry's
// SymbolInfo becomes {address, size, name}, so the last line of a name gives its values.
// A reader that must see what the entry held before (the executable's symbols, which look
// for names defined twice) passes a store of its own; tag is the value its Add was given.
struct ReplaceSymbol {
    void operator()(SymbolInfo& info, const char* name, std::uint64_t address, std::uint64_t size,
                    std::uint32_t tag) const {
        static_cast<void>(tag);
        info.address = address;
        info.size = size;
        info.name = name;
    }
};

// The last Depth items queued, for the symbol adds below, which act on each item some
// lines after it was read: Push hands the oldest to commit once the ring is full, Drain
// hands out the rest in the order they came.
template <typename Item, std::size_t Depth>
class PendingRing {
  public:
    template <typename Commit>
    void Push(const Item& item, Commit commit) {
        Item& slot = items_[next_];
        if (count_ == Depth) {
            commit(slot);
        } else {
            ++count_;
        }
        slot = item;
        next_ = (next_ + 1) % Depth;
    }

    template <typename Commit>
    void Drain(Commit commit) {
        const std::size_t first = (next_ + Depth - count_) % Depth;
        for (std::size_t i = 0; i < count_; ++i) {
            commit(items_[(first + i) % Depth]);
        }
        count_ = 0;
    }

    // Drops everything queued.
    void Clear() { count_ = 0; }

    std::size_t Count() const { return count_; }

    // The item queued back pushes ago (1: the newest); back is at most Count().
    const Item& Back(std::size_t back) const { return items_[(next_ + Depth - back) % Depth]; }

  private:
    Item items_[Depth] = {};
    std::size_t next_ = 0;
    std::size_t count_ = 0;
};

// Adds symbols to a table in file order through a short queue, for the symbol readers. Each
// name is hashed and its slot prefetched when its line is read, and the symbol is added a
// few lines later, when the slot has arrived: loading millions of symbols then no longer
// waits for one cache miss per line. The adds happen in the order of Add, so a repeated
// name ends exactly as if each line had been added at once.
template <typename Store = ReplaceSymbol>
class QueuedSymbolAdds {
  public:
    explicit QueuedSymbolAdds(SymbolTable& table, Store store = Store())
        : table_(table), store_(store) {}
    QueuedSymbolAdds(const QueuedSymbolAdds&) = delete;
    QueuedSymbolAdds& operator=(const QueuedSymbolAdds&) = delete;

    // Queues the symbol name (NUL-terminated, length bytes) with its values; when its turn
    // comes, the store is called with the entry of that name and them.
    void Add(const char* name, std::size_t length, std::uint64_t address, std::uint64_t size,
             std::uint32_t tag = 0) {
        std::uint32_t hash = SymbolTable::HashName(name, length);
        table_.PrefetchSlot(hash);
        queue_.Push(Pending{name, address, size, hash, tag},
                    [this](const Pending& pending) { Commit(pending); });
    }

    // Adds everything still queued, in order.
    void Finish() {
        queue_.Drain([this](const Pending& pending) { Commit(pending); });
    }

    // Drops everything still queued.
    void Discard() { queue_.Clear(); }

  private:
    // Far enough ahead for a cache miss to complete while the lines between are parsed.
    static constexpr std::size_t depth = 16;

    struct Pending {
        const char* name;
        std::uint64_t address;
        std::uint64_t size;
        std::uint32_t hash;
        std::uint32_t tag;
    };

    void Commit(const Pending& pending) {
        store_(table_.FindOrAddHashed(pending.name, pending.hash), pending.name, pending.address,
               pending.size, pending.tag);
    }

    SymbolTable& table_;
    Store store_;
    PendingRing<Pending, depth> queue_;
};

// The end of a symbol name: the first byte at or after cursor whose value, read as a
// signed 8-bit number, is below 32 (a control byte, the NUL included, or any byte 0x80 to
// 0xFF). limit is one past the text's terminating NUL; no byte at or past it is read.
// Eight bytes are tested at a time where the text allows.
inline const char* FindSymbolNameEnd(const char* cursor, const char* limit) {
    constexpr std::uint64_t lift = 0x6060606060606060ull;
    while (limit - cursor >= 8) {
        std::uint64_t word = LoadWord(cursor);
        // A byte below 0x80 gets its high bit from adding 0x60 exactly when it is 0x20 or
        // more; no sum carries into the next byte. A byte 0x80 or above always ends.
        std::uint64_t inName = ((word & everyByteLow) + lift) & ~word & everyByteHigh;
        std::uint64_t ends = inName ^ everyByteHigh;
        if (ends != 0) {
            return cursor + FirstMarkedByte(ends);
        }
        cursor += 8;
    }
    while (static_cast<signed char>(*cursor) >= 32) {
        ++cursor;
    }
    return cursor;
}

// Adds to a table the symbols whose names a WantedNames holds, as the text readers that keep
// only those add: entry {address, size, the set's pointer}, so the last line of a name gives
// its values. Finding out whether a name is wanted waits for cache misses in a set of many
// names, and adding a wanted one for another in the table: each name is hashed when its
// line is read, and in the lines after it the set's slot, then the entry it names and that
// entry's name text and the table's slot are prefetched, stage by stage as in
// ResolveFunctions, before the name is looked up and added, in file order. The names must
// stay where they are until they were looked up: Finish comes before the text that holds
// them changes.
class WantedSymbolAdds {
  public:
    WantedSymbolAdds(const WantedNames& wanted, SymbolTable& table)
        : wanted_(wanted), table_(table), staged_(wanted.Count() > smallSet) {}
    WantedSymbolAdds(const WantedSymbolAdds&) = delete;
    WantedSymbolAdds& operator=(const WantedSymbolAdds&) = delete;

    // Queues the symbol name (NUL-terminated, length bytes) with its values.
    void Add(const char* name, std::size_t length, std::uint64_t address, std::uint64_t size) {
        std::uint32_t hash = SymbolTable::HashName(name, length);
        if (!staged_) {
            Commit(Pending{name, address, size, hash});
            return;
        }
        wanted_.PrefetchSlot(hash);
        // The names queued stageDistance and twice that before this one.
        if (queue_.Count() >= stageDistance) {
            wanted_.PrefetchEntry(queue_.Back(stageDistance).hash);
        }
        if (queue_.Count() >= 2 * stageDistance) {
            const std::uint32_t earlier = queue_.Back(2 * stageDistance).hash;
            wanted_.PrefetchKey(earlier);
            table_.PrefetchSlot(earlier);
        }
        queue_.Push(Pending{name, address, size, hash},
                    [this](const Pending& pending) { Commit(pending); });
    }

    // Looks up everything still queued, in order.
    void Finish() {
        queue_.Drain([this](const Pending& pending) { Commit(pending); });
    }

  private:
    static constexpr std::size_t stageDistance = 4;
    static constexpr std::size_t depth = 4 * stageDistance;
    // A set of this many names or fewer stays in a core's cache: its lookups wait for no
    // memory, and are made at once.
    static constexpr std::uint64_t smallSet = 4096;

    struct Pending {
        const char* name;
        std::uint64_t address;
        std::uint64_t size;
        std::uint32_t hash;
    };

    void Commit(const Pending& pending) {
        if (const char* kept = wanted_.Find(pending.name, pending.hash)) {
            table_.FindOrAddHashed(kept, pending.hash) =
                SymbolInfo{pending.address, pending.size, kept};
        }
    }

    const WantedNames& wanted_;
    SymbolTable& table_;
    bool staged_;
    PendingRing<Pending, depth> queue_;
};

}  // namespace quorvex
