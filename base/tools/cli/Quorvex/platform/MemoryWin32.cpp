// Large blocks on Windows: VirtualAlloc and VirtualFree. Large pages would need the "Lock
// pages in memory" privilege, so there is no huge-page advice to give.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/Memory.h"

namespace quorvex {

void AdviseHugePages(void*, std::size_t) {}

void* AllocateLargeBlock(std::size_t bytes) {
    // Committed memory reads as zeros; its pages are backed only when first touched.
    return VirtualAlloc(nullptr, bytes == 0 ? 1 : bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void ReleaseLargeBlock(void* block, std::size_t) {
    if (block != nullptr) {
        VirtualFree(block, 0, MEM_RELEASE);
    }
}

}  // namespace quorvex
