#include "runs/CodeGuard.h"

#include "readers/PortableText.h"

namespace quorvex {
namespace {

// Why the range is not code, or null when it is.
const char* FindCodeRangeFault(const ElfImage& image, std::uint64_t address,
                               std::uint32_t length) {
    for (const ProgramHeader& header : image.programHeaders) {
        // Computed as distances from the segment's start, so that nothing wraps.
        if (header.type != elf::segmentLoadable || address < header.vaddr ||
            address - header.vaddr >= header.memsz) {
            continue;
        }
        // Writable comes first: it is the reason that says most about a data segment, where
        // a linker puts the descriptors of 64-bit PowerPC (read-write, not executable).
        if ((header.flags & elf::segmentWritable) != 0) {
            return "it lies in a writable segment";
        }
        if ((header.flags & elf::segmentExecutable) == 0) {
            break;
        }
        const std::uint64_t into = address - header.vaddr;
        if (into > header.filesz || length > header.filesz - into) {
            return "it runs past the end of its segment";
        }
        return nullptr;
    }
    return "no executable segment holds it";
}

}  // namespace

ReadResult CheckCodeRange(const ElfImage& image, const std::string& name, std::uint64_t address,
                          std::uint32_t length) {
    if (const char* fault = FindCodeRangeFault(image, address, length)) {
        return FailInput(
            "Function \"%s\" at 0x%s (%u bytes) is not inside executable, read-only code: %s.\n",
            name.c_str(), FormatHex64(address).c_str(), static_cast<unsigned>(length), fault);
    }
    return std::nullopt;
}

}  // namespace quorvex
