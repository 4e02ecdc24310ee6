#include "readers/ElfImage.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/StandardStreams.h"
#include "readers/ByteOrder.h"

namespace quorvex {
namespace {

using elf::fileHeaderSize;
using elf::programHeaderSize;

// The host-order entry has the same size, so the table is read straight into its final
// storage and converted there.
static_assert(sizeof(ProgramHeader) == programHeaderSize);
static_assert(std::is_trivially_copyable_v<ProgramHeader>);

// A field in the file's byte order taken into its host-order counterpart.
constexpr auto takeValue = [](const auto& stored, auto& value) { value = stored.Value(); };

template <std::endian E>
ElfHeader ConvertFileHeader(const std::uint8_t (&raw)[fileHeaderSize]) {
    elf::FileHeaderLayout<E> stored;
    std::memcpy(&stored, raw, sizeof stored);
    ElfHeader header;
    std::memcpy(header.ident, stored.ident, sizeof header.ident);
    elf::VisitFileHeaderFields(stored, header, takeValue);
    return header;
}

// Turns every entry of table, which holds the entries' bytes as the file stores them,
// into host order in place.
template <std::endian E>
void ConvertProgramHeaders(std::vector<ProgramHeader>& table) {
    for (ProgramHeader& entry : table) {
        elf::ProgramHeaderLayout<E> stored;
        std::memcpy(&stored, &entry, sizeof stored);
        elf::VisitProgramHeaderFields(stored, entry, takeValue);
    }
}

// Reads the file header: the input's first bytes, whether it can be read at positions or
// only in order (a pipe).
bool ReadFileHeader(InputFile& input, std::uint8_t (&raw)[fileHeaderSize]) {
    if (input.seekable) {
        return ReadInputAt(input, 0, raw, sizeof raw);
    }
    bool failed = false;
    return ReadInputNext(input, raw, sizeof raw, failed) == sizeof raw;
}

// Reads the program header table at offset from the input's start into table. A table
// that does not lie wholly inside the file, or an input that cannot be read at a position,
// is a file that ends too early; the bounds are tested before any memory is set aside.
bool LoadProgramHeaderTable(const InputFile& input, std::uint64_t offset, std::uint16_t count,
                            std::vector<ProgramHeader>& table) {
    if (count == 0) {
        // An empty table is a read of zero bytes, which succeeds wherever e_phoff points.
        table.clear();
        return true;
    }
    const std::uint64_t tableSize = std::uint64_t{count} * programHeaderSize;  // < 4 MiB
    if (!InputHoldsRange(input, offset, tableSize)) {
        return false;
    }
    table.resize(count);
    return ReadInputAt(input, offset, table.data(), static_cast<std::size_t>(tableSize));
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

    const bool bigEndian = data == elf::dataBigEndian;
    const ElfHeader header = bigEndian ? ConvertFileHeader<std::endian::big>(raw)
                                       : ConvertFileHeader<std::endian::little>(raw);
    if (header.ehsize != fileHeaderSize) {
        PrintInputFailure("'%s' is not a valid ELF file (Invalid e_ehsize).\n", path);
        return false;
    }
    if (header.phentsize != programHeaderSize) {
        PrintInputFailure("'%s' is not a valid ELF file (Invalid e_phentsize).\n", path);
        return false;
    }
    if (header.type != profile.type || header.machine != profile.machine ||
        header.version != elf::currentVersion) {
        if (kind == ElfKind::Ps3) {
            PrintInputFailure("'%s' is not a PS3 ELF file\n", path);
        } else {
            PrintInputFailure("'%s' is not a PS4 ELF file\n", path);
        }
        return false;
    }

    std::vector<ProgramHeader> table;
    if (!LoadProgramHeaderTable(input, header.phoff, header.phnum, table)) {
        PrintInputFailure("'%s' appears to be corrupt - too short\n", path);
        return false;
    }
    if (bigEndian) {
        ConvertProgramHeaders<std::endian::big>(table);
    } else {
        ConvertProgramHeaders<std::endian::little>(table);
    }

    image.header = header;
    image.programHeaders = std::move(table);
    return true;
}

}  // namespace quorvex
