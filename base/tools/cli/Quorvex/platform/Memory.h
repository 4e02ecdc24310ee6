// Large blocks of memory straight from the operating system, and advice on how to back
// them. Meant for the few blocks of tens or hundreds of megabytes a large run needs (a
// symbol file's text, the symbol table, a list of hundreds of thousands of entries).
#pragma once

#include <cstddef>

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

}  // namespace quorvex
