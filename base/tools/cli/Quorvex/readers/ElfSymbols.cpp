#include "readers/ElfSymbols.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

#include "readers/ByteOrder.h"
#include "readers/ElfFormat.h"

namespace quorvex {
namespace {

using elf::sectionHeaderSize;
using elf::symbolSize;

InputFailure ReadFailure(const char* path) {
    return FailInput("Failed to read the symbol table of executable '%s'.\n", path);
}

InputFailure NoSymbolTable(const char* path) {
    return FailInput(
        "Executable '%s' holds no symbol table: -elfSymbols needs the executable before it is "
        "stripped.\n",
        path);
}

// Reads count section headers from index on; the caller has found them inside the table.
template <std::endian E>
bool ReadSectionHeaders(const InputFile& input, const SectionTable& sections, std::uint64_t index,
                        elf::SectionHeaderLayout<E>* into, std::size_t count) {
    return ReadInputAt(input, sections.offset + index * sectionHeaderSize, into,
                       count * sectionHeaderSize);
}

template <std::endian E>
ReadResult FindSectionTableAs(const char* path, const SectionTablePlace& place,
                              const InputFile& input, SectionTable& sections) {
    sections = {};
    if (place.offset == 0) {
        return {};
    }
    elf::SectionHeaderLayout<E> first;
    if (place.entrySize != sectionHeaderSize ||
        !InputHoldsRange(input, place.offset, sectionHeaderSize) ||
        !ReadInputAt(input, place.offset, &first, sizeof first)) {
        return ReadFailure(path);
    }
    const std::uint64_t count = place.count != 0 ? place.count : first.size.Value();
    // Section 0 lies inside the file, so its offset does too; the division cannot wrap.
    if (count > (input.size - place.offset) / sectionHeaderSize) {
        return ReadFailure(path);
    }
    sections.offset = place.offset;
    sections.count = count;
    sections.namesIndex =
        place.namesIndex == elf::sectionIndexElsewhere ? first.link.Value() : place.namesIndex;
    return {};
}

// A string table loaded into the names block: its bytes start at base; names that start
// below end have a NUL inside the table (end is one past the table's last NUL, 0 when it
// holds none).
struct LoadedStrings {
    const char* base = nullptr;
    std::uint64_t size = 0;
    std::uint64_t end = 0;
};

std::uint64_t EndOfLastName(const char* base, std::uint64_t size) {
    for (std::uint64_t end = size; end != 0; --end) {
        if (base[end - 1] == '\0') {
            return end;
        }
    }
    return 0;
}

// Where a section's bytes lie in the file.
struct FileRange {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Loads the byte ranges of the file into one block, each overlap of them once, so that the
// block is never larger than the file however the ranges lie; gives where each range's
// bytes start in it. The caller has found every range inside the file.
bool LoadRanges(const InputFile& input, const std::vector<FileRange>& ranges, TextBlock& block,
                std::size_t& blockSize, std::vector<const char*>& starts) {
    std::vector<std::size_t> order(ranges.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return ranges[a].offset < ranges[b].offset; });
    // The merged runs, each with the block position of its first byte; every range's place
    // in its run.
    std::vector<FileRange> runs;
    std::vector<std::size_t> runPositions;
    std::vector<std::pair<std::size_t, std::uint64_t>> places(ranges.size());
    std::uint64_t total = 0;
    for (std::size_t index : order) {
        const FileRange& range = ranges[index];
        if (runs.empty() || range.offset > runs.back().offset + runs.back().size) {
            runPositions.push_back(static_cast<std::size_t>(total));
            runs.push_back({range.offset, 0});
        }
        FileRange& run = runs.back();
        const std::uint64_t end = std::max(run.offset + run.size, range.offset + range.size);
        total += end - (run.offset + run.size);
        run.size = end - run.offset;
        places[index] = {runs.size() - 1, range.offset - run.offset};
    }
    // The runs do not overlap and lie inside the file, which is smaller than SIZE_MAX.
    blockSize = static_cast<std::size_t>(total);
    block = AllocateTextBlock(blockSize == 0 ? 1 : blockSize);
    if (!block) {
        throw std::bad_alloc();
    }
    for (std::size_t run = 0; run < runs.size(); ++run) {
        if (!ReadInputAt(input, runs[run].offset, block.get() + runPositions[run],
                         static_cast<std::size_t>(runs[run].size))) {
            return false;
        }
    }
    starts.resize(ranges.size());
    for (std::size_t index = 0; index < ranges.size(); ++index) {
        starts[index] = block.get() + runPositions[places[index].first] +
                        static_cast<std::size_t>(places[index].second);
    }
    return true;
}

// Whether name points into the block of the executable's names.
bool HoldsName(const ElfSymbols& symbols, const char* name) {
    const char* begin = symbols.names.get();
    return begin != nullptr && std::less_equal<const char*>()(begin, name) &&
           std::less<const char*>()(name, begin + symbols.namesSize);
}

const DescriptorSection* FindDescriptorSection(const ElfSymbols& symbols, std::uint64_t address) {
    for (const DescriptorSection& section : symbols.descriptorSections) {
        if (section.addr <= address && address - section.addr < section.size) {
            return &section;
        }
    }
    return nullptr;
}

// Adds a symbol of the executable to its entry, marking a name defined before at another
// address, and keeping whether the last definition of a name inside .opd is a function's.
struct ExecutableSymbolStore {
    ElfSymbols* symbols;

    void operator()(SymbolInfo& info, const char* name, std::uint64_t address, std::uint64_t size,
                    std::uint32_t isFunction) const {
        const bool repeated = HoldsName(*symbols, info.name);
        if (repeated && info.address != address) {
            symbols->marks[name].ambiguous = true;
        }
        if (FindDescriptorSection(*symbols, address) != nullptr) {
            if (isFunction == 0) {
                symbols->marks[name].notFunction = true;
            } else if (repeated) {
                auto marked = symbols->marks.find(name);
                if (marked != symbols->marks.end()) {
                    marked->second.notFunction = false;
                }
            }
        }
        info.address = address;
        info.size = size;
        info.name = name;
    }
};

// The names of one string table read at their offsets through a window of its bytes, for a
// reader that keeps only a few of them: the table is never held whole. A name outside the
// window brings the window's size of bytes from the name's offset on; symbol tables list
// their names mostly in string table order, so one read serves the names of some thousands
// of symbols.
class StringTableWindow {
  public:
    StringTableWindow(const InputFile& input, FileRange range) : input_(&input), range_(range) {}

    std::uint64_t Size() const { return range_.size; }
    // One past the table's last NUL: a name that starts at or after it ends outside.
    std::uint64_t End() const { return end_; }

    // Finds End(), reading the table backwards from its end; false on a read error.
    bool FindEnd() {
        constexpr std::size_t piece = 4096;
        char bytes[piece];
        for (std::uint64_t to = range_.size; to != 0;) {
            const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(piece, to));
            if (!ReadInputAt(*input_, range_.offset + to - count, bytes, count)) {
                return false;
            }
            for (std::size_t i = count; i != 0; --i) {
                if (bytes[i - 1] == '\0') {
                    end_ = to - count + i;
                    return true;
                }
            }
            to -= count;
        }
        end_ = 0;
        return true;
    }

    // The name at offset, below End(); valid until the next call. nullptr on a read error.
    const char* NameAt(std::uint64_t offset) {
        if (offset >= start_ && offset - start_ < held_) {
            const char* at = bytes_.data() + (offset - start_);
            if (std::memchr(at, '\0', held_ - static_cast<std::size_t>(offset - start_)) !=
                nullptr) {
                return at;
            }
        }
        // The name runs past the window, or lies outside it: a window from its start, twice
        // as large each time the name is longer still. A NUL lies before End().
        std::size_t want = windowSize;
        for (;;) {
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(want, end_ - offset));
            if (bytes_.size() < count) {
                bytes_.resize(count);
            }
            if (!ReadInputAt(*input_, range_.offset + offset, bytes_.data(), count)) {
                held_ = 0;
                return nullptr;
            }
            start_ = offset;
            held_ = count;
            if (std::memchr(bytes_.data(), '\0', count) != nullptr) {
                return bytes_.data();
            }
            want *= 2;
        }
    }

  private:
    static constexpr std::size_t windowSize = std::size_t{64} << 10;

    const InputFile* input_;
    FileRange range_;
    std::uint64_t end_ = 0;
    std::vector<char> bytes_;
    std::uint64_t start_ = 0;  // the table offset of bytes_[0]
    std::size_t held_ = 0;     // the bytes of the window read
};

// A SHT_SYMTAB section: its entries' bytes, and the string table its names are in.
struct SymbolSection {
    FileRange entries;
    std::uint64_t strings = 0;  // the section index of its string table
};

// Walks the section table in pieces for the symbol tables and, on 64-bit PowerPC, the
// descriptor sections, checking each symbol table's shape and place. A file without a
// symbol table is stripped, whatever else is wrong with its sections' names.
template <std::endian E>
ReadResult FindSymbolSections(const char* path, const ElfImage& image, const InputFile& input,
                              const SectionTable& sections, std::vector<SymbolSection>& found,
                              std::vector<DescriptorSection>& descriptors) {
    // The section name table, for the names of the sections, where descriptors can be.
    const bool namesNeeded =
        image.machine == elf::machinePowerPc64 && sections.namesIndex != elf::sectionUndefined;
    bool namesBroken = false;
    std::vector<char> names;
    std::uint64_t namesEnd = 0;
    if (namesNeeded) {
        elf::SectionHeaderLayout<E> header;
        namesBroken = sections.namesIndex >= sections.count ||
                      !ReadSectionHeaders<E>(input, sections, sections.namesIndex, &header, 1) ||
                      !InputHoldsRange(input, header.offset, header.size);
        if (!namesBroken) {
            names.resize(static_cast<std::size_t>(header.size.Value()));
            namesBroken = !ReadInputAt(input, header.offset, names.data(), names.size());
            namesEnd = EndOfLastName(names.data(), names.size());
        }
    }

    constexpr std::size_t piece = 64;
    elf::SectionHeaderLayout<E> headers[piece];
    for (std::uint64_t first = 0; first < sections.count; first += piece) {
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece, sections.count - first));
        if (!ReadSectionHeaders<E>(input, sections, first, headers, count)) {
            return ReadFailure(path);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const elf::SectionHeaderLayout<E>& header = headers[i];
            if (header.type.Value() == elf::sectionSymbolTable) {
                const std::uint64_t entrySize = header.entsize;
                if ((entrySize != symbolSize && entrySize != 0) || header.size % symbolSize != 0 ||
                    !InputHoldsRange(input, header.offset, header.size) ||
                    header.link >= sections.count) {
                    return ReadFailure(path);
                }
                found.push_back({{header.offset, header.size}, header.link});
            }
            if (namesNeeded && !namesBroken) {
                const std::uint32_t name = header.name;
                if (name >= namesEnd) {
                    namesBroken = true;
                } else if (std::strcmp(names.data() + name, elf::descriptorSectionName) == 0) {
                    descriptors.push_back({header.addr, header.size, header.offset,
                                           header.type.Value() != elf::sectionNoBits});
                }
            }
        }
    }
    if (found.empty()) {
        return NoSymbolTable(path);
    }
    if (namesBroken) {
        return ReadFailure(path);
    }
    return {};
}

template <std::endian E>
ReadResult ReadElfSymbolsAs(const char* path, const ElfImage& image, const InputFile& input,
                            const WantedNames* wanted, SymbolTable& table, ElfSymbols& symbols) {
    SectionTable sections;
    if (ReadResult failure = FindSectionTable(path, image, input, sections)) {
        return failure;
    }
    std::vector<SymbolSection> symbolSections;
    if (ReadResult failure = FindSymbolSections<E>(path, image, input, sections, symbolSections,
                                                   symbols.descriptorSections)) {
        return failure;
    }

    // The string tables, each once, in the order their indexes come.
    std::vector<std::uint64_t> stringIndexes;
    for (const SymbolSection& section : symbolSections) {
        stringIndexes.push_back(section.strings);
    }
    std::sort(stringIndexes.begin(), stringIndexes.end());
    stringIndexes.erase(std::unique(stringIndexes.begin(), stringIndexes.end()),
                        stringIndexes.end());
    std::vector<FileRange> stringRanges;
    for (std::uint64_t index : stringIndexes) {
        elf::SectionHeaderLayout<E> header;
        if (!ReadSectionHeaders<E>(input, sections, index, &header, 1) ||
            !InputHoldsRange(input, header.offset, header.size)) {
            return ReadFailure(path);
        }
        stringRanges.push_back({header.offset, header.size});
    }
    // Every string table whole, or with wanted a window on each and a block for the names
    // kept: each wanted name once at most.
    std::vector<LoadedStrings> strings;
    std::vector<StringTableWindow> windows;
    std::size_t namesKept = 0;
    if (wanted == nullptr) {
        std::vector<const char*> starts;
        if (!LoadRanges(input, stringRanges, symbols.names, symbols.namesSize, starts)) {
            return ReadFailure(path);
        }
        for (std::size_t i = 0; i < stringRanges.size(); ++i) {
            strings.push_back(
                {starts[i], stringRanges[i].size, EndOfLastName(starts[i], stringRanges[i].size)});
        }
    } else {
        for (const FileRange& range : stringRanges) {
            windows.emplace_back(input, range);
            if (!windows.back().FindEnd()) {
                return ReadFailure(path);
            }
        }
        symbols.namesSize = wanted->Bytes();
        symbols.names = AllocateTextBlock(symbols.namesSize == 0 ? 1 : symbols.namesSize);
        if (!symbols.names) {
            throw std::bad_alloc();
        }
    }

    std::uint64_t entryCount = 0;
    for (const SymbolSection& section : symbolSections) {
        entryCount += section.entries.size / symbolSize;  // each inside the file
    }
    table.Reserve(static_cast<std::size_t>(
        table.Count() + (wanted != nullptr ? std::min(wanted->Count(), entryCount) : entryCount)));

    // The entries in pieces, one buffer for all.
    constexpr std::size_t piece = 2048;
    std::vector<elf::SymbolLayout<E>> entries(
        static_cast<std::size_t>(std::min<std::uint64_t>(piece, entryCount)));
    QueuedSymbolAdds adds(table, ExecutableSymbolStore{&symbols});
    for (const SymbolSection& section : symbolSections) {
        const std::size_t stringTable = static_cast<std::size_t>(
            std::lower_bound(stringIndexes.begin(), stringIndexes.end(), section.strings) -
            stringIndexes.begin());
        const std::uint64_t sectionEntries = section.entries.size / symbolSize;
        for (std::uint64_t first = 0; first < sectionEntries; first += piece) {
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(piece, sectionEntries - first));
            if (!ReadInputAt(input, section.entries.offset + first * symbolSize, entries.data(),
                             count * symbolSize)) {
                adds.Discard();
                return ReadFailure(path);
            }
            for (std::size_t i = 0; i < count; ++i) {
                const elf::SymbolLayout<E>& entry = entries[i];
                const std::uint8_t type = entry.info & elf::symbolTypeMask;
                if ((type != elf::symbolFunction && type != elf::symbolObject &&
                     type != elf::symbolNoType) ||
                    entry.shndx.Value() == elf::sectionUndefined) {
                    continue;
                }
                const std::uint32_t nameOffset = entry.name;
                const std::uint32_t isFunction = type == elf::symbolFunction ? 1 : 0;
                if (wanted != nullptr) {
                    // A name is read only once it is known to end inside its table.
                    StringTableWindow& names = windows[stringTable];
                    if (nameOffset >= names.Size() || nameOffset >= names.End()) {
                        return ReadFailure(path);
                    }
                    const char* name = names.NameAt(nameOffset);
                    if (name == nullptr) {
                        return ReadFailure(path);
                    }
                    if (*name == '\0') {
                        continue;
                    }
                    ++symbols.symbolCount;
                    const std::size_t length = std::strlen(name);
                    const std::uint32_t hash = SymbolTable::HashName(name, length);
                    const char* kept = wanted->Find(name, hash);
                    if (kept == nullptr) {
                        continue;
                    }
                    // The entry is keyed by the wanted name; the executable's copy of the
                    // name, made once, tells its definitions from those of other sources.
                    SymbolInfo& info = table.FindOrAddHashed(kept, hash);
                    const char* own = info.name;
                    if (!HoldsName(symbols, own)) {
                        char* copy = symbols.names.get() + namesKept;
                        std::memcpy(copy, name, length + 1);
                        namesKept += length + 1;
                        own = copy;
                    }
                    ExecutableSymbolStore{&symbols}(info, own, entry.value, entry.size, isFunction);
                    continue;
                }
                const LoadedStrings& names = strings[stringTable];
                if (nameOffset >= names.size) {
                    adds.Discard();
                    return ReadFailure(path);
                }
                const char* name = names.base + nameOffset;
                if (*name == '\0') {
                    continue;
                }
                if (nameOffset >= names.end) {
                    adds.Discard();
                    return ReadFailure(path);
                }
                adds.Add(name, std::strlen(name), entry.value, entry.size, isFunction);
                ++symbols.symbolCount;
            }
        }
    }
    adds.Finish();
    return {};
}

// The word of byte order E at bytes.
template <typename Word, std::endian E>
std::uint64_t WordAt(const std::uint8_t* bytes) {
    PackedInt<Word, E> word;
    std::memcpy(word.bytes, bytes, sizeof word.bytes);
    return word.Value();
}

bool LiesInExecutableCode(const ElfImage& image, std::uint64_t address) {
    for (const ProgramHeader& header : image.programHeaders) {
        if (header.type == elf::segmentLoadable && (header.flags & elf::segmentExecutable) != 0 &&
            header.vaddr <= address && address - header.vaddr < header.filesz) {
            return true;
        }
    }
    return false;
}

}  // namespace

ReadResult FindSectionTable(const char* path, const ElfImage& image, const InputFile& input,
                            SectionTable& sections) {
    return image.bigEndian
               ? FindSectionTableAs<std::endian::big>(path, image.sectionTable, input, sections)
               : FindSectionTableAs<std::endian::little>(path, image.sectionTable, input, sections);
}

ReadResult ReadElfSymbols(const char* path, const ElfImage& image, const InputFile& input,
                          SymbolTable& table, ElfSymbols& symbols) {
    return ReadElfSymbolsFor(path, image, input, nullptr, table, symbols);
}

ReadResult ReadElfSymbolsFor(const char* path, const ElfImage& image, const InputFile& input,
                             const WantedNames* wanted, SymbolTable& table, ElfSymbols& symbols) {
    symbols = ElfSymbols();
    symbols.bigEndian = image.bigEndian;
    ReadResult failure =
        image.bigEndian
            ? ReadElfSymbolsAs<std::endian::big>(path, image, input, wanted, table, symbols)
            : ReadElfSymbolsAs<std::endian::little>(path, image, input, wanted, table, symbols);
    if (failure) {
        table.Clear();
        symbols = ElfSymbols();
    }
    return failure;
}

bool IsAmbiguousSymbol(const ElfSymbols& symbols, const SymbolInfo& symbol) {
    if (symbols.marks.empty() || !HoldsName(symbols, symbol.name)) {
        return false;
    }
    auto marked = symbols.marks.find(symbol.name);
    return marked != symbols.marks.end() && marked->second.ambiguous;
}

InputFailure AmbiguousSymbolFailure(const char* name) {
    return FailInput(
        "Symbol \"%s\" is defined at more than one address in the executable's symbol table; "
        "name it by address.\n",
        name);
}

ReadResult FindCodeAddress(const ElfSymbols& symbols, const ElfImage& image, const InputFile& input,
                           const SymbolInfo& symbol, std::uint64_t& address) {
    address = symbol.address;
    if (symbols.descriptorSections.empty() || !HoldsName(symbols, symbol.name)) {
        return {};
    }
    const DescriptorSection* section = FindDescriptorSection(symbols, symbol.address);
    if (section == nullptr) {
        return {};
    }
    if (!symbols.marks.empty()) {
        auto marked = symbols.marks.find(symbol.name);
        if (marked != symbols.marks.end() && marked->second.notFunction) {
            return {};
        }
    }
    // The descriptor's first word, of 64 bits where the section and the file hold them,
    // else of 32.
    const std::uint64_t inSection = symbol.address - section->addr;
    const std::uint64_t room = section->size - inSection;
    const bool placed = section->inFile && section->offset <= UINT64_MAX - inSection;
    const std::uint64_t position = section->offset + inSection;
    std::uint8_t bytes[8];
    const bool wide = placed && room >= 8 && ReadInputAt(input, position, bytes, 8);
    if (wide) {
        const std::uint64_t code = symbols.bigEndian
                                       ? WordAt<std::uint64_t, std::endian::big>(bytes)
                                       : WordAt<std::uint64_t, std::endian::little>(bytes);
        if (LiesInExecutableCode(image, code)) {
            address = code;
            return {};
        }
    }
    if (wide || (placed && room >= 4 && ReadInputAt(input, position, bytes, 4))) {
        const std::uint64_t code = symbols.bigEndian
                                       ? WordAt<std::uint32_t, std::endian::big>(bytes)
                                       : WordAt<std::uint32_t, std::endian::little>(bytes);
        if (LiesInExecutableCode(image, code)) {
            address = code;
            return {};
        }
    }
    return FailInput(
        "Symbol \"%s\" names a function descriptor whose code address lies in no executable "
        "segment.\n",
        symbol.name);
}

}  // namespace quorvex
