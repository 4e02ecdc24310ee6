// Large blocks and huge-page advice on POSIX: mmap, munmap, madvise.
#include <sys/mman.h>

#include <cstdint>

#include "platform/Memory.h"

namespace quorvex {
namespace {

std::size_t MappedSize(std::size_t bytes) {
    return (bytes + hugePageSize - 1) & ~(hugePageSize - 1);
}

}  // namespace

void AdviseHugePages(void* block, std::size_t size) {
#ifdef MADV_HUGEPAGE
    std::uintptr_t first = reinterpret_cast<std::uintptr_t>(block);
    std::uintptr_t begin = (first + hugePageSize - 1) & ~(hugePageSize - 1);
    std::uintptr_t end = (first + size) & ~(hugePageSize - 1);
    if (end > begin) {
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#else
    static_cast<void>(block);
    static_cast<void>(size);
#endif
}

void* AllocateLargeBlock(std::size_t bytes) {
    // Map one huge page more than needed and trim the ends, so that the block starts on a
    // huge-page boundary; the kernel can then back all of it with huge pages.
    std::size_t size = MappedSize(bytes);
    if (size < bytes) {
        return nullptr;
    }
    void* mapped = mmap(nullptr, size + hugePageSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    auto* start = static_cast<char*>(mapped);
    auto address = reinterpret_cast<std::uintptr_t>(start);
    std::size_t lead = ((address + hugePageSize - 1) & ~(hugePageSize - 1)) - address;
    if (lead != 0) {
        munmap(start, lead);
    }
    if (lead != hugePageSize) {
        munmap(start + lead + size, hugePageSize - lead);
    }
    start += lead;
    AdviseHugePages(start, size);
    return start;
}

void ReleaseLargeBlock(void* block, std::size_t bytes) {
    munmap(block, MappedSize(bytes));
}

}  // namespace quorvex
