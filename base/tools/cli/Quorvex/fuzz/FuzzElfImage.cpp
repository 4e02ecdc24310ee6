// Fuzzes the ELF reader and the code extraction behind it. The bytes are the executable,
// read as an input in memory; it is validated once for each console. A plain reading of
// the same bytes (field by field, in the file's byte order) says whether the image must
// pass, what its program headers hold and where the entry point lies. When it passes, a function
// list made from its own program headers (the first and last bytes of segments, the byte just past
// them, the entry point) plus a fixed set of texts is resolved against a symbol table and
// extracted from the same input, with and without a relative base, and so are probes at
// the edges of every program header; the lists are extracted once more from an anonymous
// memory file opened by name, which the system reads at positions. Every entry's outcome, hash and
// offset are compared with a plain computation over the bytes. The executable's own symbol
// table is read too, and what the reader makes of it (which failure, every name's values,
// which names are ambiguous, where each name's code starts) is compared with a plain
// reading of the section headers, symbols and descriptors.

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/InputFile.h"
#include "readers/ElfImage.h"
#include "readers/ElfSymbols.h"
#include "readers/FunctionList.h"
#include "readers/SymbolTable.h"
#include "records/CheckRecord.h"
#include "records/CodeHash.h"
#include "runs/CodeExtraction.h"
#include "runs/Resolution.h"

namespace {

using quorvex::ElfImage;
using quorvex::ElfKind;
using quorvex::FunctionList;
using quorvex::InputFile;
using quorvex::ProgramHeader;
namespace elf = quorvex::elf;
using Bytes = std::span<const std::uint8_t>;

// A field of a header: where it starts in the header and how many bytes it spans. The
// oracle reads the file on its own, byte by byte from places written out here as numbers,
// on purpose: an independent reading of the format, not the reader's layout structs.
struct FieldPlace {
    std::size_t at;
    std::size_t width;
};
namespace place {
constexpr FieldPlace eType{16, 2};
constexpr FieldPlace eMachine{18, 2};
constexpr FieldPlace eVersion{20, 4};
constexpr FieldPlace eEntry{24, 8};
constexpr FieldPlace ePhoff{32, 8};
constexpr FieldPlace eEhsize{52, 2};
constexpr FieldPlace ePhentsize{54, 2};
constexpr FieldPlace ePhnum{56, 2};
constexpr FieldPlace eShoff{40, 8};
constexpr FieldPlace eShentsize{58, 2};
constexpr FieldPlace eShnum{60, 2};
constexpr FieldPlace eShstrndx{62, 2};
constexpr FieldPlace pType{0, 4};
constexpr FieldPlace pFlags{4, 4};
constexpr FieldPlace pOffset{8, 8};
constexpr FieldPlace pVaddr{16, 8};
constexpr FieldPlace pFilesz{32, 8};
constexpr FieldPlace pMemsz{40, 8};
}  // namespace place

// The field at place of the header that starts at base, in the file's byte order.
std::uint64_t ReadField(Bytes file, std::size_t base, FieldPlace place, bool bigEndian) {
    std::uint64_t value = 0;
    for (std::size_t index = 0; index < place.width; ++index) {
        std::size_t at = base + place.at + (bigEndian ? index : place.width - 1 - index);
        value = (value << 8) | file[at];
    }
    return value;
}

// What the reader must make of the file, and the entry point, which the reader leaves
// alone but which makes a good place for a symbol.
struct PlainReading {
    ElfImage image;
    std::uint64_t entry;
};

// Nothing when one of the reader's tests fails, otherwise what the reader must give.
std::optional<PlainReading> ReadElfPlainly(Bytes file, ElfKind kind) {
    const elf::ConsoleProfile& profile = elf::ProfileOf(kind);
    if (file.size() < elf::fileHeaderSize ||
        !std::equal(std::begin(elf::magic), std::end(elf::magic), file.begin()) ||
        file[elf::identClass] != elf::classElf64 ||
        (file[elf::identData] != elf::dataLittleEndian &&
         file[elf::identData] != elf::dataBigEndian) ||
        file[elf::identVersion] != elf::currentVersion || file[elf::identOsAbi] != profile.osAbi) {
        return std::nullopt;
    }
    const bool big = file[elf::identData] == elf::dataBigEndian;
    const std::uint64_t type = ReadField(file, 0, place::eType, big);
    const std::uint64_t machine = ReadField(file, 0, place::eMachine, big);
    const std::uint64_t version = ReadField(file, 0, place::eVersion, big);
    const std::uint64_t phoff = ReadField(file, 0, place::ePhoff, big);
    const std::uint64_t phnum = ReadField(file, 0, place::ePhnum, big);
    if (ReadField(file, 0, place::eEhsize, big) != elf::fileHeaderSize ||
        ReadField(file, 0, place::ePhentsize, big) != elf::programHeaderSize ||
        type != profile.type || machine != profile.machine || version != elf::currentVersion) {
        return std::nullopt;
    }
    const std::uint64_t tableSize = phnum * elf::programHeaderSize;
    // An empty table is a read of zero bytes, which succeeds wherever e_phoff points.
    if (tableSize != 0 && (phoff > file.size() || tableSize > file.size() - phoff)) {
        return std::nullopt;
    }
    PlainReading reading{{}, ReadField(file, 0, place::eEntry, big)};
    for (std::size_t index = 0; index < phnum; ++index) {
        std::size_t at = static_cast<std::size_t>(phoff) + index * elf::programHeaderSize;
        reading.image.programHeaders.push_back(
            {ReadField(file, at, place::pOffset, big), ReadField(file, at, place::pVaddr, big),
             ReadField(file, at, place::pFilesz, big),
             static_cast<std::uint32_t>(ReadField(file, at, place::pType, big)),
             static_cast<std::uint32_t>(ReadField(file, at, place::pFlags, big)),
             ReadField(file, at, place::pMemsz, big)});
    }
    reading.image.bigEndian = big;
    reading.image.machine = static_cast<std::uint16_t>(machine);
    reading.image.sectionTable = {
        ReadField(file, 0, place::eShoff, big),
        static_cast<std::uint16_t>(ReadField(file, 0, place::eShentsize, big)),
        static_cast<std::uint16_t>(ReadField(file, 0, place::eShnum, big)),
        static_cast<std::uint16_t>(ReadField(file, 0, place::eShstrndx, big))};
    return reading;
}

// The fields of a section header and of a symbol, by their places in the entry.
namespace place {
constexpr FieldPlace shName{0, 4};
constexpr FieldPlace shType{4, 4};
constexpr FieldPlace shAddr{16, 8};
constexpr FieldPlace shOffset{24, 8};
constexpr FieldPlace shSize{32, 8};
constexpr FieldPlace shLink{40, 4};
constexpr FieldPlace shEntsize{56, 8};
constexpr FieldPlace stName{0, 4};
constexpr FieldPlace stInfo{4, 1};
constexpr FieldPlace stShndx{6, 2};
constexpr FieldPlace stValue{8, 8};
constexpr FieldPlace stSize{16, 8};
}  // namespace place

// Whether count bytes at offset lie inside the file.
bool Inside(Bytes file, std::uint64_t offset, std::uint64_t count) {
    return offset <= file.size() && count <= file.size() - offset;
}

// Whether a NUL ends the name at offset inside the table of size bytes at start.
bool NameEnds(Bytes file, std::uint64_t start, std::uint64_t size, std::uint64_t offset) {
    for (std::uint64_t at = offset; at < size; ++at) {
        if (file[start + at] == 0) {
            return true;
        }
    }
    return false;
}

std::string NameAt(Bytes file, std::uint64_t at) {
    std::string name;
    while (file[at] != 0) {
        name.push_back(static_cast<char>(file[at++]));
    }
    return name;
}

// What the symbol reader must make of the file: the kind of its failure, or every name
// with its last definition and whether that one is a function's, and the names defined at
// more than one address; and the descriptor sections.
enum class SymbolsOutcome { Read, Stripped, Unreadable };

struct PlainDefinition {
    std::uint64_t address = 0;
    std::uint64_t size = 0;
    bool function = false;
};

struct PlainDescriptors {
    std::uint64_t addr, size, offset;
    bool inFile;
};

struct PlainSymbols {
    SymbolsOutcome outcome = SymbolsOutcome::Read;
    std::map<std::string, PlainDefinition> names;
    std::set<std::string> ambiguous;
    std::vector<PlainDescriptors> descriptors;
    std::uint64_t taken = 0;
};

PlainSymbols ReadSymbolsPlainly(Bytes file, const ElfImage& image) {
    PlainSymbols plain;
    const bool big = image.bigEndian;
    const std::uint64_t shoff = ReadField(file, 0, place::eShoff, big);
    if (shoff == 0) {
        plain.outcome = SymbolsOutcome::Stripped;
        return plain;
    }
    plain.outcome = SymbolsOutcome::Unreadable;
    if (ReadField(file, 0, place::eShentsize, big) != elf::sectionHeaderSize ||
        !Inside(file, shoff, elf::sectionHeaderSize)) {
        return plain;
    }
    const std::size_t table = static_cast<std::size_t>(shoff);
    std::uint64_t count = ReadField(file, 0, place::eShnum, big);
    if (count == 0) {
        count = ReadField(file, table, place::shSize, big);
    }
    std::uint64_t namesIndex = ReadField(file, 0, place::eShstrndx, big);
    if (namesIndex == elf::sectionIndexElsewhere) {
        namesIndex = ReadField(file, table, place::shLink, big);
    }
    if (count > (file.size() - shoff) / elf::sectionHeaderSize) {
        return plain;
    }
    const auto field = [&](std::uint64_t index, FieldPlace at) {
        return ReadField(file, table + static_cast<std::size_t>(index) * elf::sectionHeaderSize, at,
                         big);
    };
    std::vector<std::uint64_t> symbolSections;
    for (std::uint64_t index = 0; index < count; ++index) {
        if (field(index, place::shType) != elf::sectionSymbolTable) {
            continue;
        }
        const std::uint64_t entsize = field(index, place::shEntsize);
        const std::uint64_t size = field(index, place::shSize);
        if ((entsize != elf::symbolSize && entsize != 0) || size % elf::symbolSize != 0 ||
            !Inside(file, field(index, place::shOffset), size) ||
            field(index, place::shLink) >= count) {
            return plain;
        }
        symbolSections.push_back(index);
    }
    if (symbolSections.empty()) {
        plain.outcome = SymbolsOutcome::Stripped;
        return plain;
    }
    if (image.machine == elf::machinePowerPc64 && namesIndex != elf::sectionUndefined) {
        if (namesIndex >= count) {
            return plain;
        }
        const std::uint64_t start = field(namesIndex, place::shOffset);
        const std::uint64_t size = field(namesIndex, place::shSize);
        if (!Inside(file, start, size)) {
            return plain;
        }
        for (std::uint64_t index = 0; index < count; ++index) {
            const std::uint64_t name = field(index, place::shName);
            if (!NameEnds(file, start, size, name)) {
                return plain;
            }
            if (NameAt(file, start + name) == elf::descriptorSectionName) {
                plain.descriptors.push_back({field(index, place::shAddr),
                                             field(index, place::shSize),
                                             field(index, place::shOffset),
                                             field(index, place::shType) != elf::sectionNoBits});
            }
        }
    }
    for (std::uint64_t index : symbolSections) {
        const std::uint64_t strings = field(index, place::shLink);
        if (!Inside(file, field(strings, place::shOffset), field(strings, place::shSize))) {
            return plain;
        }
    }
    for (std::uint64_t index : symbolSections) {
        const std::uint64_t strings = field(index, place::shLink);
        const std::uint64_t stringsStart = field(strings, place::shOffset);
        const std::uint64_t stringsSize = field(strings, place::shSize);
        const std::uint64_t start = field(index, place::shOffset);
        const std::uint64_t entries = field(index, place::shSize) / elf::symbolSize;
        for (std::uint64_t entry = 0; entry < entries; ++entry) {
            const std::size_t at = static_cast<std::size_t>(start + entry * elf::symbolSize);
            const std::uint64_t type =
                ReadField(file, at, place::stInfo, big) & elf::symbolTypeMask;
            if ((type != elf::symbolFunction && type != elf::symbolObject &&
                 type != elf::symbolNoType) ||
                ReadField(file, at, place::stShndx, big) == elf::sectionUndefined) {
                continue;
            }
            const std::uint64_t name = ReadField(file, at, place::stName, big);
            if (name >= stringsSize) {
                return plain;
            }
            if (file[static_cast<std::size_t>(stringsStart + name)] == 0) {
                continue;
            }
            if (!NameEnds(file, stringsStart, stringsSize, name)) {
                return plain;
            }
            const std::string text = NameAt(file, stringsStart + name);
            const PlainDefinition definition{ReadField(file, at, place::stValue, big),
                                             ReadField(file, at, place::stSize, big),
                                             type == elf::symbolFunction};
            auto [known, added] = plain.names.try_emplace(text, definition);
            if (!added) {
                if (known->second.address != definition.address) {
                    plain.ambiguous.insert(text);
                }
                known->second = definition;
            }
            ++plain.taken;
        }
    }
    plain.outcome = SymbolsOutcome::Read;
    return plain;
}

// Where the code of a name with this last definition starts, or nothing for a descriptor
// whose words lie in no executable code.
std::optional<std::uint64_t> PlainCodeAddress(Bytes file, const ElfImage& image,
                                              const PlainSymbols& plain,
                                              const PlainDefinition& definition) {
    const std::uint64_t address = definition.address;
    if (!definition.function) {
        return address;
    }
    for (const PlainDescriptors& section : plain.descriptors) {
        if (address < section.addr || address - section.addr >= section.size) {
            continue;
        }
        const auto inCode = [&](std::uint64_t word) {
            for (const ProgramHeader& header : image.programHeaders) {
                if (header.type == elf::segmentLoadable &&
                    (header.flags & elf::segmentExecutable) != 0 && word >= header.vaddr &&
                    word - header.vaddr < header.filesz) {
                    return true;
                }
            }
            return false;
        };
        const std::uint64_t at = section.offset + (address - section.addr);
        const std::uint64_t room = section.addr + section.size - address;
        const bool big = image.bigEndian;
        if (section.inFile && room >= 8 &&
            section.offset <= UINT64_MAX - (address - section.addr) && Inside(file, at, 8)) {
            const std::uint64_t word = ReadField(file, static_cast<std::size_t>(at), {0, 8}, big);
            if (inCode(word)) {
                return word;
            }
        }
        if (section.inFile && room >= 4 &&
            section.offset <= UINT64_MAX - (address - section.addr) && Inside(file, at, 4)) {
            const std::uint64_t word = ReadField(file, static_cast<std::size_t>(at), {0, 4}, big);
            if (inCode(word)) {
                return word;
            }
        }
        return std::nullopt;
    }
    return address;
}

// With every other name of the plain reading wanted, the reader that reads the names at
// their offsets must fail alike and give the same for those names: values, ambiguity and
// code address; the others are counted but not added.
// A symbol the reader kept: its values as the plain reading gives them, whether it is
// ambiguous, and where its code starts.
void CheckFoundSymbol(Bytes file, const ElfImage& image, const InputFile& input,
                      const PlainSymbols& plain, const quorvex::ElfSymbols& symbols,
                      const std::string& name, const PlainDefinition& definition,
                      const quorvex::SymbolInfo* found) {
    QUORVEX_FUZZ_EXPECT(found != nullptr && found->address == definition.address &&
                        found->size == definition.size && found->name == name);
    if (found == nullptr) {
        return;
    }
    QUORVEX_FUZZ_EXPECT(quorvex::IsAmbiguousSymbol(symbols, *found) ==
                        (plain.ambiguous.count(name) != 0));
    std::uint64_t address = 0;
    const quorvex::ReadResult resolved =
        quorvex::FindCodeAddress(symbols, image, input, *found, address);
    const std::optional<std::uint64_t> expected = PlainCodeAddress(file, image, plain, definition);
    QUORVEX_FUZZ_EXPECT(resolved.has_value() == !expected.has_value());
    QUORVEX_FUZZ_EXPECT(!expected || address == *expected);
}

void CheckWantedSymbols(Bytes file, const ElfImage& image, const InputFile& input,
                        const PlainSymbols& plain, bool wholeFailed) {
    quorvex::WantedNames wanted;
    std::map<std::string, bool> isWanted;
    for (const auto& entry : plain.names) {
        isWanted[entry.first] = isWanted.size() % 2 == 0;
        if (isWanted[entry.first]) {
            wanted.Add(entry.first.c_str());
        }
    }
    quorvex::SymbolTable table;
    quorvex::ElfSymbols symbols;
    const quorvex::ReadResult failure =
        quorvex::ReadElfSymbolsFor("fuzz.elf", image, input, &wanted, table, symbols);
    QUORVEX_FUZZ_EXPECT(failure.has_value() == wholeFailed);
    if (failure) {
        QUORVEX_FUZZ_EXPECT(table.Count() == 0 && symbols.names == nullptr);
        return;
    }
    QUORVEX_FUZZ_EXPECT(symbols.symbolCount == plain.taken);
    std::size_t kept = 0;
    for (const auto& [name, definition] : plain.names) {
        const quorvex::SymbolInfo* found = table.Find(name.c_str());
        if (!isWanted[name]) {
            QUORVEX_FUZZ_EXPECT(found == nullptr);
            continue;
        }
        ++kept;
        CheckFoundSymbol(file, image, input, plain, symbols, name, definition, found);
    }
    QUORVEX_FUZZ_EXPECT(table.Count() == kept);
}

void CheckSymbols(Bytes file, const ElfImage& image, const InputFile& input) {
    quorvex::SymbolTable table;
    quorvex::ElfSymbols symbols;
    const quorvex::ReadResult failure =
        quorvex::ReadElfSymbols("fuzz.elf", image, input, table, symbols);
    const PlainSymbols plain = ReadSymbolsPlainly(file, image);
    CheckWantedSymbols(file, image, input, plain, failure.has_value());
    switch (plain.outcome) {
        case SymbolsOutcome::Stripped:
            QUORVEX_FUZZ_EXPECT(failure && failure->message.rfind("Executable", 0) == 0);
            break;
        case SymbolsOutcome::Unreadable:
            QUORVEX_FUZZ_EXPECT(failure && failure->message.rfind("Failed to read", 0) == 0);
            break;
        case SymbolsOutcome::Read:
            QUORVEX_FUZZ_EXPECT(!failure);
            break;
    }
    if (failure) {
        QUORVEX_FUZZ_EXPECT(table.Count() == 0 && symbols.names == nullptr);
        return;
    }
    QUORVEX_FUZZ_EXPECT(table.Count() == plain.names.size());
    QUORVEX_FUZZ_EXPECT(symbols.symbolCount == plain.taken);
    for (const auto& [name, definition] : plain.names) {
        const quorvex::SymbolInfo* found = table.Find(name.c_str());
        CheckFoundSymbol(file, image, input, plain, symbols, name, definition, found);
    }
}

// What extracting one resolved entry must give: nothing when no program header holds its
// address, its bytes do not all lie in the file or its offset from base is out of range;
// otherwise the hash of its bytes and the offset's low 32 bits.
struct ExpectedCode {
    std::uint32_t hash;
    std::uint32_t offset;
};

std::optional<ExpectedCode> ExtractPlainly(Bytes file, const ElfImage& image,
                                           const quorvex::FunctionEntry& entry,
                                           std::uint64_t base) {
    const ProgramHeader* found = nullptr;
    for (const ProgramHeader& header : image.programHeaders) {
        if (header.vaddr <= entry.address && entry.address <= header.vaddr + header.filesz) {
            found = &header;
            break;
        }
    }
    if (found == nullptr) {
        return std::nullopt;
    }
    const std::uint64_t position = entry.address - found->vaddr + found->offset;
    std::uint32_t hash = quorvex::ComputeCodeHash(file.data(), file.data());
    if (entry.length != 0) {
        if (position > file.size() || entry.length > file.size() - position) {
            return std::nullopt;
        }
        const std::uint8_t* begin = file.data() + position;
        hash = quorvex::ComputeCodeHash(begin, begin + entry.length);
    }
    const auto offset = static_cast<std::int64_t>(entry.address - base);
    if (offset > 0x7FFFFFFF || offset < -0x7FFFFFFF) {
        return std::nullopt;
    }
    return ExpectedCode{hash, static_cast<std::uint32_t>(offset)};
}

// Extracts list and compares every entry with the plain computation: the entries before
// the first failing one are completed, that one fails the call, and none after it is
// touched.
void ExtractAndCompare(Bytes file, const ElfImage& image, const InputFile& input, FunctionList list,
                       std::uint64_t base, bool relative, bool verbose) {
    const FunctionList before = list;
    const bool extracted = !quorvex::ExtractFunctionCode(
        list, image, input, base, relative, quorvex::FormVersionCode(1, 2, 0), verbose);
    bool failedYet = false;
    for (std::size_t index = 0; index < list.size(); ++index) {
        const quorvex::FunctionEntry& result = list[index];
        const quorvex::FunctionEntry& original = before[index];
        QUORVEX_FUZZ_EXPECT(result.text == original.text && result.flags == original.flags &&
                            result.address == original.address && result.length == original.length);
        if (failedYet) {
            QUORVEX_FUZZ_EXPECT(result.offset == original.offset && result.hash == original.hash);
            continue;
        }
        std::optional<ExpectedCode> expected = ExtractPlainly(file, image, original, base);
        if (!expected) {
            failedYet = true;
            continue;
        }
        QUORVEX_FUZZ_EXPECT(result.hash == expected->hash);
        QUORVEX_FUZZ_EXPECT(result.offset == expected->offset);
    }
    QUORVEX_FUZZ_EXPECT(extracted == !failedYet);
}

constexpr std::size_t headersUsed = 4;

// Texts that do not depend on the image: address and length pairs at the edges of the
// 32-bit and offset ranges, malformed pairs, and names the table may or may not hold.
constexpr std::array fixedTexts{
    "10000 20",     "0x10200 0x54",   "0 0",        "",      "0x",      "7fffffff 1", "80000000 1",
    "100000000 10", "10 0x100000000", "10000 main", "entry", "missing", "empty",      " 10000 20",
    "seg0\t1",
};

struct Symbol {
    std::string name;
    std::uint64_t address;
    std::uint64_t size;
};

std::string FormatPair(std::uint64_t address, std::uint64_t length) {
    char text[48];
    std::snprintf(text, sizeof text, "%" PRIx64 " %" PRIx64, address, length);
    return text;
}

// Symbols at the interesting places of the first program headers; the names also serve as
// function list texts.
std::vector<Symbol> MakeSymbols(const ElfImage& image, std::uint64_t entry) {
    std::vector<Symbol> symbols{{"entry", entry, 0x40}, {"empty", 0x10000, 0}};
    for (std::size_t index = 0; index < image.programHeaders.size() && index < headersUsed;
         ++index) {
        const quorvex::ProgramHeader& header = image.programHeaders[index];
        std::string prefix = "seg" + std::to_string(index);
        std::uint64_t end = header.vaddr + header.filesz;
        symbols.push_back({prefix, header.vaddr, header.filesz == 0 ? 1 : header.filesz});
        symbols.push_back({prefix + ".last", end - 1, 16});
        symbols.push_back({prefix + ".end", end, 1});
        symbols.push_back({prefix + ".past", end + 1, 1});
    }
    return symbols;
}

std::vector<std::string> MakeTexts(const ElfImage& image, const std::vector<Symbol>& symbols) {
    std::vector<std::string> texts(fixedTexts.begin(), fixedTexts.end());
    for (const Symbol& symbol : symbols) {
        texts.push_back(symbol.name);
    }
    for (std::size_t index = 0; index < image.programHeaders.size() && index < headersUsed;
         ++index) {
        const quorvex::ProgramHeader& header = image.programHeaders[index];
        texts.push_back(FormatPair(header.vaddr, header.filesz));
        texts.push_back(FormatPair(header.vaddr + header.filesz, 0));
    }
    return texts;
}

// The bytes in a file opened by name, as the tool opens an executable. On Linux that file
// is an anonymous memory file, which costs a fuzzing run nothing on disk; elsewhere it is a
// temporary file, removed once open.
#ifdef __linux__
InputFile OpenFileInput(Bytes file) {
    int descriptor = memfd_create("fuzz.elf", MFD_CLOEXEC);
    QUORVEX_FUZZ_EXPECT(descriptor >= 0);
    for (std::size_t done = 0; done < file.size();) {
        ssize_t written = write(descriptor, file.data() + done, file.size() - done);
        QUORVEX_FUZZ_EXPECT(written > 0);
        done += static_cast<std::size_t>(written);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    InputFile input;
    QUORVEX_FUZZ_EXPECT(quorvex::OpenInputFile(path.c_str(), input));
    close(descriptor);
    return input;
}
#else
InputFile OpenFileInput(Bytes file) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "quorvex-fuzz-elf.bin";
    {
        std::ofstream stream(path, std::ios::binary | std::ios::trunc);
        stream.write(reinterpret_cast<const char*>(file.data()),
                     static_cast<std::streamsize>(file.size()));
        QUORVEX_FUZZ_EXPECT(stream.good());
    }
    InputFile input;
    QUORVEX_FUZZ_EXPECT(quorvex::OpenInputFile(path.string().c_str(), input));
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return input;
}
#endif

void ExtractFromImage(Bytes file, const ElfImage& image, std::uint64_t entry,
                      const InputFile& input) {
    // The names must outlive the table that points into them.
    const std::vector<Symbol> symbols = MakeSymbols(image, entry);
    quorvex::SymbolTable table;
    for (const Symbol& symbol : symbols) {
        quorvex::SymbolInfo& info = table.FindOrAdd(symbol.name.c_str());
        info = {symbol.address, symbol.size, symbol.name.c_str()};
    }
    const quorvex::SymbolInfo* seg0 = table.Find("seg0");
    const std::uint64_t base = seg0 != nullptr ? seg0->address : 0;

    FunctionList resolvedAll;
    for (const std::string& text : MakeTexts(image, symbols)) {
        FunctionList list(1);
        list[0].text = text;
        list[0].flags = 7;
        if (!quorvex::ResolveFunctions(list, table)) {
            continue;
        }
        resolvedAll.push_back(list[0]);
        ExtractAndCompare(file, image, input, list, 0, false, true);
    }
    // All of them in one extraction, where the read buffer is reused and regrown, with and
    // without the relative base.
    ExtractAndCompare(file, image, input, resolvedAll, 0, false, false);
    ExtractAndCompare(file, image, input, resolvedAll, base, true, true);

    // Probes around the edges of every program header, however many there are (a long
    // table is searched through an index rather than walked): those the plain computation
    // completes, in one list, so that the header chosen for each shows in its hash, then
    // one that fails.
    FunctionList probes;
    FunctionList failing;
    for (const ProgramHeader& header : image.programHeaders) {
        const std::uint64_t end = header.vaddr + header.filesz;
        for (std::uint64_t address :
             {header.vaddr - 1, header.vaddr, header.vaddr + header.filesz / 2, end, end + 1}) {
            quorvex::FunctionEntry probe;
            probe.text = "probe";
            probe.address = address;
            probe.length = 8;
            (ExtractPlainly(file, image, probe, 0) ? probes : failing).push_back(probe);
        }
    }
    if (!failing.empty()) {
        probes.push_back(failing.front());
    }
    ExtractAndCompare(file, image, input, probes, 0, false, false);

    // The same lists through a file the system reads at positions.
    const InputFile onFile = OpenFileInput(file);
    ExtractAndCompare(file, image, onFile, resolvedAll, base, true, false);
    ExtractAndCompare(file, image, onFile, probes, 0, false, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorvex::fuzz::SilenceStandardOutput();
    const Bytes file(data, size);
    for (ElfKind kind : {ElfKind::Ps3, ElfKind::Ps4}) {
        InputFile input = quorvex::InputFromBytes(data, size);
        ElfImage image;
        const bool read = !quorvex::ReadElfImage("fuzz.elf", image, kind, input);
        const std::optional<PlainReading> expected = ReadElfPlainly(file, kind);
        QUORVEX_FUZZ_EXPECT(read == expected.has_value());
        if (!read) {
            continue;
        }
        QUORVEX_FUZZ_EXPECT(image.programHeaders == expected->image.programHeaders);
        QUORVEX_FUZZ_EXPECT(image.bigEndian == expected->image.bigEndian &&
                            image.machine == expected->image.machine &&
                            image.sectionTable == expected->image.sectionTable);
        ExtractFromImage(file, image, expected->entry, input);
        CheckSymbols(file, image, input);
    }
    return 0;
}
