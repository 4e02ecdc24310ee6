#include "records/CodeExtraction.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <new>
#include <optional>

#include "readers/Platform.h"
#include "records/CodeHash.h"

namespace quorvex {
namespace {

constexpr std::int64_t maxOffsetMagnitude = 0x7FFFFFFF;

// The first program header whose range holds address; the upper bound is inclusive, so an
// address one past a header's last file byte still belongs to it. Every header takes part,
// whatever its type, and the earlier one wins where headers overlap.
const ProgramHeader* FindProgramHeader(const ElfImage& image, std::uint64_t address) {
    for (const ProgramHeader& header : image.programHeaders) {
        if (header.vaddr <= address && address <= header.vaddr + header.filesz) {
            return &header;
        }
    }
    return nullptr;
}

// The stream's size in bytes, or no value when it cannot be told.
std::optional<std::uint64_t> StreamSize(std::FILE* stream) {
    if (fseeko(stream, 0, SEEK_END) != 0) {
        return std::nullopt;
    }
    off_t end = ftello(stream);
    if (end < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(end);
}

// The one read buffer of an extraction: it only grows, to twice the length that did not
// fit, so that functions of growing sizes rarely need a new block.
struct ReadBuffer {
    std::unique_ptr<unsigned char[]> block;
    std::uint64_t size = 0;

    bool Fit(std::uint32_t length) {
        if (length <= size) {
            return true;
        }
        block.reset();
        size = 0;
        std::uint64_t doubled = std::uint64_t{length} * 2;
        block.reset(new (std::nothrow) unsigned char[doubled]);
        if (!block) {
            return false;
        }
        size = doubled;
        return true;
    }
};

// Reads the entry's bytes at position into buffer with one seek and one read. Fails
// without allocating when the bytes cannot all lie in the file.
bool ReadFunctionBytes(std::FILE* stream, std::optional<std::uint64_t> fileSize,
                       std::uint64_t position, std::uint32_t length, ReadBuffer& buffer) {
    if (length == 0) {
        return true;
    }
    if (fileSize && (position > *fileSize || length > *fileSize - position)) {
        return false;
    }
    if (position > static_cast<std::uint64_t>(INT64_MAX) ||
        fseeko(stream, static_cast<off_t>(position), SEEK_SET) != 0) {
        return false;
    }
    return buffer.Fit(length) && std::fread(buffer.block.get(), 1, length, stream) == length;
}

}  // namespace

bool ExtractFunctionCode(FunctionList& list, const ElfImage& image, std::FILE* stream,
                         std::uint64_t base, bool relative, VersionCode versionCode,
                         bool verbose) {
    if (list.empty()) {
        return true;
    }
    std::optional<std::uint64_t> fileSize = StreamSize(stream);
    ReadBuffer buffer;
    for (FunctionEntry& entry : list) {
        const char* text = entry.text.c_str();
        const ProgramHeader* header = FindProgramHeader(image, entry.address);
        if (header == nullptr) {
            std::printf("Could not find appropriate elf section for symbol \"%s\".\n", text);
            return false;
        }
        std::uint64_t position = entry.address - header->vaddr + header->offset;
        if (!ReadFunctionBytes(stream, fileSize, position, entry.length, buffer)) {
            std::printf("Could not read from elf file for symbol \"%s\".\n", text);
            return false;
        }
        const unsigned char* bytes = buffer.block.get();
        entry.hash = ComputeCodeHash(bytes, bytes + entry.length);

        std::int64_t offset = static_cast<std::int64_t>(entry.address - base);
        if (offset > maxOffsetMagnitude || offset < -maxOffsetMagnitude) {
            std::printf(
                "Symbol \"%s\" has a relative offset of 0x%s after relative offset applied, "
                "which is too large.\n",
                text, FormatHex64(static_cast<std::uint64_t>(offset)).c_str());
            return false;
        }
        entry.address = static_cast<std::uint32_t>(offset);

        if (verbose) {
            std::printf("%s:\n", text);
            CheckRecord record{versionCode, static_cast<std::uint32_t>(entry.address),
                               entry.length, entry.hash, static_cast<std::uint32_t>(entry.flags)};
            std::optional<std::uint64_t> absolute;
            if (relative) {
                absolute = base + static_cast<std::uint64_t>(std::int64_t{
                                      static_cast<std::int32_t>(record.offset)});
            }
            PrintRecordDump(record, absolute);
        }
    }
    return true;
}

}  // namespace quorvex
