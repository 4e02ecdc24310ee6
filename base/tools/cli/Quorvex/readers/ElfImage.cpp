#include "readers/ElfImage.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/StandardStreams.h"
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
// order E, then the program header table that the header places. Prints the message of
// the first test that fails.
template <std::endian E>
bool ReadHeaderAndTable(const char* path, const std::uint8_t (&raw)[fileHeaderSize], ElfKind kind,
                        const InputFile& input, ElfImage& read) {
    std::vector<ProgramHeader>& table = read.programHeaders;
    elf::FileHeaderLayout<E> header;
    std::memcpy(&header, raw, sizeof header);
    const elf::ConsoleProfile& profile = elf::ProfileOf(kind);
    if (header.ehsize.Value() != fileHeaderSize) {
        PrintInputFailure("'%s' is not a valid ELF file (Invalid e_ehsize).\n", path);
        return false;
    }
    if (header.phentsize.Value() != programHeaderSize) {
        PrintInputFailure("'%s' is not a valid ELF file (Invalid e_phentsize).\n", path);
        return false;
    }
    if (header.type.Value() != profile.type || header.machine.Value() != profile.machine ||
        header.version.Value() != elf::currentVersion) {
        if (kind == ElfKind::Ps3) {
            PrintInputFailure("'%s' is not a PS3 ELF file\n", path);
        } else {
            PrintInputFailure("'%s' is not a PS4 ELF file\n", path);
        }
        return false;
    }
    if (!LoadProgramHeaderTable<E>(input, header.phoff, header.phnum, table)) {
        PrintInputFailure("'%s' appears to be corrupt - too short\n", path);
        return false;
    }
    read.bigEndian = E == std::endian::big;
    read.machine = header.machine;
    read.sectionTable = {header.shoff, header.shentsize, header.shnum, header.shstrndx};
    return true;
}

}  // namespace

bool ReadElfImage(const char* path, ElfImage& image, ElfKind kind, InputFile& input) {
    // The driver never asks for an executable without naming its console.
    if (kind != ElfKind::Ps3 && kind != ElfKind::Ps4) {
        return false;
    }
    const elf::ConsoleProfile& profile = elf::ProfileOf(kind);

    std::uint8_t raw[fileHeaderSize];
    if (!ReadFileHeader(input, raw)) {
        PrintInputFailure("'%s' appears to be corrupt - too short\n", path);
        return false;
    }
    if (std::memcmp(raw, elf::magic, sizeof elf::magic) != 0) {
        PrintInputFailure("'%s' is not a valid ELF file (Invalid ident).\n", path);
        return false;
    }
    if (raw[elf::identClass] != elf::classElf64) {
        PrintInputFailure("'%s' is not a valid ELF file (Not 64-bit).\n", path);
        return false;
    }
    const std::uint8_t data = raw[elf::identData];
    if (data != elf::dataLittleEndian && data != elf::dataBigEndian) {
        PrintInputFailure("'%s' is not a valid ELF file (Invalid endian).\n", path);
        return false;
    }
    if (raw[elf::identVersion] != elf::currentVersion) {
        PrintInputFailure("'%s' is not a valid ELF file (Invalid version).\n", path);
        return false;
    }
    if (raw[elf::identOsAbi] != profile.osAbi) {
        if (kind == ElfKind::Ps3) {
            PrintInputFailure("'%s' is not a PS3 ELF file (Invalid OS ABI).\n", path);
        } else {
            PrintInputFailure("'%s' is not a PS4 ELF file (Invalid OS ABI).\n", path);
        }
        return false;
    }

    ElfImage read;
    const bool ok = data == elf::dataBigEndian
                        ? ReadHeaderAndTable<std::endian::big>(path, raw, kind, input, read)
                        : ReadHeaderAndTable<std::endian::little>(path, raw, kind, input, read);
    if (!ok) {
        return false;
    }
    image = std::move(read);
    return true;
}

}  // namespace quorvex
