// Large blocks of memory straight from the operating system, and advice on how to back
// them. Meant for the few blocks of tens or hundreds of megabytes a large run needs (a
// symbol file's text, the symbol table, a list of hundreds of thousands of entries).
#pragma once

#include <cstddef>
#include <new>

namespace quorvex {

// The size of a huge page where the tool asks for them (2 MiB on x86-64 Linux).
inline constexpr std::size_t hugePageSize = std::size_t{2} << 20;

// Asks the kernel to back the whole huge pages inside [block, block + size) with huge
// pages. Meant for large blocks that nothing has touched yet, which then fill with a
// handful of page faults instead of one per 4 KiB. Advice only: small pages serve as
// well, and where the system has no such advice (Windows) this does nothing.
void AdviseHugePages(void* block, std::size_t size);

// A zero-filled, readable and writable block of at least bytes bytes that starts on a
// huge-page boundary, with huge-page advice given for it; nullptr when the system has no
// memory for it. POSIX: an anonymous private mapping; Windows: VirtualAlloc of committed
// memory (whose blocks start on 64 KiB boundaries; no huge pages, which would need a
// privilege). Release it with ReleaseLargeBlock and the same bytes.
void* AllocateLargeBlock(std::size_t bytes);

void ReleaseLargeBlock(void* block, std::size_t bytes);

// Blocks of this size and more are mapped on their own, straight from the system, and
// unmapped when released. From the C library's heap, releasing one would do harm: the
// library takes a block it mapped and released as a sign to serve blocks of that size
// from its heap afterwards, and heap blocks stay resident once released. A run that
// loads a records file, then a function list, then symbols, would keep the list's text
// and the old buffers of the growing list in memory while the symbols load.
inline constexpr std::size_t largeBlockSize = hugePageSize;

// A block of at least bytes bytes: from the heap below largeBlockSize (not zeroed), else
// AllocateLargeBlock's (zeroed); nullptr when there is no memory for it. Release it with
// ReleaseBlock and the same bytes.
inline void* AllocateBlock(std::size_t bytes) {
    return bytes >= largeBlockSize ? AllocateLargeBlock(bytes)
                                   : ::operator new(bytes, std::nothrow);
}

inline void ReleaseBlock(void* block, std::size_t bytes) {
    if (bytes >= largeBlockSize) {
        ReleaseLargeBlock(block, bytes);
    } else {
        ::operator delete(block);
    }
}

}  // namespace quorvex
