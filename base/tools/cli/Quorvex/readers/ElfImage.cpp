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

// The tests on the header fields past e_ident, read through the layout of the file's byte
// order E, then the program header table that the header places. Gives the failure of the
// first test that fails.
template <std::endian E>
ReadResult ReadHeaderAndTable(const char* path, const std::uint8_t (&raw)[fileHeaderSize],
                              ElfKind kind, const InputFile& input, ElfImage& read) {
    std::vector<ProgramHeader>& table = read.programHeaders;
    elf::FileHeaderLayout<E> header;
    std::memcpy(&header, raw, sizeof header);
    const elf::ConsoleProfile& profile = elf::ProfileOf(kind);
    if (header.ehsize.Value() != fileHeaderSize) {
        return FailInput("'%s' is not a valid ELF file (Invalid e_ehsize).\n", path);
    }
    if (header.phentsize.Value() != programHeaderSize) {
        return FailInput("'%s' is not a valid ELF file (Invalid e_phentsize).\n", path);
    }
    if (header.type.Value() != profile.type || header.machine.Value() != profile.machine ||
        header.version.Value() != elf::currentVersion) {
        return kind == ElfKind::Ps3 ? FailInput("'%s' is not a PS3 ELF file\n", path)
                                    : FailInput("'%s' is not a PS4 ELF file\n", path);
    }
    if (!LoadProgramHeaderTable<E>(input, header.phoff, header.phnum, table)) {
        return FailInput("'%s' appears to be corrupt - too short\n", path);
    }
    read.bigEndian = E == std::endian::big;
    read.machine = header.machine;
    read.sectionTable = {header.shoff, header.shentsize, header.shnum, header.shstrndx};
    return std::nullopt;
}

}  // namespace

ReadResult ReadElfImage(const char* path, ElfImage& image, ElfKind kind, InputFile& input) {
    // The driver never asks for an executable without naming its console.
    if (kind != ElfKind::Ps3 && kind != ElfKind::Ps4) {
        return InputFailure{};
    }
    const elf::ConsoleProfile& profile = elf::ProfileOf(kind);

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
    if (raw[elf::identVersion] != elf::currentVersion) {
        return FailInput("'%s' is not a valid ELF file (Invalid version).\n", path);
    }
    if (raw[elf::identOsAbi] != profile.osAbi) {
        return kind == ElfKind::Ps3
                   ? FailInput("'%s' is not a PS3 ELF file (Invalid OS ABI).\n", path)
                   : FailInput("'%s' is not a PS4 ELF file (Invalid OS ABI).\n", path);
    }

    ElfImage read;
    ReadResult failure =
        data == elf::dataBigEndian
            ? ReadHeaderAndTable<std::endian::big>(path, raw, kind, input, read)
            : ReadHeaderAndTable<std::endian::little>(path, raw, kind, input, read);
    if (failure) {
        return failure;
    }
    image = std::move(read);
    return std::nullopt;
}

}  // namespace quorvex
