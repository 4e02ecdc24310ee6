#include "readers/ElfImage.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "readers/ByteOrder.h"

namespace quorvex {
namespace {

using elf::fileHeaderSize;
using elf::programHeaderSize;

// Reads the file header: the input's first bytes, whether it can be read at positions or
// only in order (a pipe).
bool ReadFileHeader(InputFile& input, std::uint8_t (&raw)[fileHeaderSize]) {
    if (input.seekable) {
        return ReadInputAt(input, 0, raw, sizeof raw);
    }
    bool failed = false;
    return ReadInputNext(input, raw, sizeof raw, failed) == sizeof raw;
}

// Reads the program header table of count entries at offset from the input's start and
// keeps of each entry what extraction uses; e_phentsize has been found to be the layout's
// size, so the table is an array of layouts. A table that does not lie wholly inside the
// file, or an input that cannot be read at a position, is a file that ends too early; the
// bounds are tested before any memory is set aside.
template <std::endian E>
bool LoadProgramHeaderTable(const InputFile& input, std::uint64_t offset, std::uint16_t count,
                            std::vector<ProgramHeader>& table) {
    table.clear();
    if (count == 0) {
        // An empty table is a read of zero bytes, which succeeds wherever e_phoff points.
        return true;
    }
    const std::uint64_t tableSize = std::uint64_t{count} * programHeaderSize;  // < 4 MiB
    if (!InputHoldsRange(input, offset, tableSize)) {
        return false;
    }
    std::vector<elf::ProgramHeaderLayout<E>> stored(count);
    if (!ReadInputAt(input, offset, stored.data(), static_cast<std::size_t>(tableSize))) {
        return false;
    }
    table.reserve(count);
    for (const elf::ProgramHeaderLayout<E>& entry : stored) {
        table.push_back(
            {entry.offset, entry.vaddr, entry.filesz, entry.type, entry.flags, entry.memsz});
    }
    return true;
}

template <std::endian E>
void ReadHeaderFields(const std::uint8_t (&raw)[fileHeaderSize], ElfHeaderFields& fields) {
    elf::FileHeaderLayout<E> header;
    std::memcpy(&header, raw, sizeof header);
    fields.bigEndian = E == std::endian::big;
    fields.identVersion = raw[elf::identVersion];
    fields.osAbi = raw[elf::identOsAbi];
    fields.type = header.type;
    fields.machine = header.machine;
    fields.version = header.version;
    fields.headerSize = header.ehsize;
    fields.programTableOffset = header.phoff;
    fields.programEntrySize = header.phentsize;
    fields.programCount = header.phnum;
    fields.sectionTable = {header.shoff, header.shentsize, header.shnum, header.shstrndx};
}

}  // namespace

ReadResult ReadElfHeaderFields(const char* path, InputFile& input, ElfHeaderFields& fields) {
    std::uint8_t raw[fileHeaderSize];
    if (!ReadFileHeader(input, raw)) {
        return FailInput("'%s' appears to be corrupt - too short\n", path);
    }
    if (std::memcmp(raw, elf::magic, sizeof elf::magic) != 0) {
        return FailInput("'%s' is not a valid ELF file (Invalid ident).\n", path);
    }
    if (raw[elf::identClass] != elf::classElf64) {
        return FailInput("'%s' is not a valid ELF file (Not 64-bit).\n", path);
    }
    const std::uint8_t data = raw[elf::identData];
    if (data != elf::dataLittleEndian && data != elf::dataBigEndian) {
        return FailInput("'%s' is not a valid ELF file (Invalid endian).\n", path);
    }
    if (data == elf::dataBigEndian) {
        ReadHeaderFields<std::endian::big>(raw, fields);
    } else {
        ReadHeaderFields<std::endian::little>(raw, fields);
    }
    return std::nullopt;
}

bool LoadElfProgramHeaders(const ElfHeaderFields& fields, const InputFile& input,
                           ElfImage& image) {
    image = ElfImage();
    image.bigEndian = fields.bigEndian;
    image.machine = fields.machine;
    image.sectionTable = fields.sectionTable;
    if (fields.programEntrySize != programHeaderSize) {
        return false;
    }
    return fields.bigEndian
               ? LoadProgramHeaderTable<std::endian::big>(input, fields.programTableOffset,
                                                          fields.programCount,
                                                          image.programHeaders)
               : LoadProgramHeaderTable<std::endian::little>(input, fields.programTableOffset,
                                                             fields.programCount,
                                                             image.programHeaders);
}

ReadResult ReadElfImage(const char* path, ElfImage& image, ElfKind kind, InputFile& input) {
    // The driver never asks for an executable without naming its console.
    if (kind != ElfKind::Ps3 && kind != ElfKind::Ps4) {
        return InputFailure{};
    }
    const elf::ConsoleProfile& profile = elf::ProfileOf(kind);
    ElfHeaderFields fields;
    if (ReadResult failure = ReadElfHeaderFields(path, input, fields)) {
        return failure;
    }
    if (fields.identVersion != elf::currentVersion) {
        return FailInput("'%s' is not a valid ELF file (Invalid version).\n", path);
    }
    if (fields.osAbi != profile.osAbi) {
        return kind == ElfKind::Ps3
                   ? FailInput("'%s' is not a PS3 ELF file (Invalid OS ABI).\n", path)
                   : FailInput("'%s' is not a PS4 ELF file (Invalid OS ABI).\n", path);
    }
    if (fields.headerSize != fileHeaderSize) {
        return FailInput("'%s' is not a valid ELF file (Invalid e_ehsize).\n", path);
    }
    if (fields.programEntrySize != programHeaderSize) {
        return FailInput("'%s' is not a valid ELF file (Invalid e_phentsize).\n", path);
    }
    if (fields.type != profile.type || fields.machine != profile.machine ||
        fields.version != elf::currentVersion) {
        return kind == ElfKind::Ps3 ? FailInput("'%s' is not a PS3 ELF file\n", path)
                                    : FailInput("'%s' is not a PS4 ELF file\n", path);
    }
    // On failure the image is left as it was.
    ElfImage read;
    if (!LoadElfProgramHeaders(fields, input, read)) {
        return FailInput("'%s' appears to be corrupt - too short\n", path);
    }
    image = std::move(read);
    return std::nullopt;
}

}  // namespace quorvex
