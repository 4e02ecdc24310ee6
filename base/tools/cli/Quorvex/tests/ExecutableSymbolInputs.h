// The generation inputs with an executable that carries its own symbol table: the code
// segments of GenerationInputs.h, executable and read-only, then a writable data segment
// that holds the function descriptors (.opd) and a data object, and the sections that list
// them. The symbols name the same code as game.sym does, Alpha through a 64-bit descriptor
// and Beta through a 32-bit one, so the standard function list gives the standard records.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "GenerationInputs.h"
#include "fixtures/TestText.h"

namespace quorvex::testing {

inline constexpr std::uint32_t codeSegmentFlags = elf::segmentReadable | elf::segmentExecutable;
inline constexpr std::uint32_t dataSegmentFlags = elf::segmentReadable | elf::segmentWritable;

// The data segment: the descriptors at its start (the section .opd), then other data.
inline constexpr std::uint64_t dataVaddr = 0x50000;
inline constexpr std::uint64_t dataOffset = 0x4000;
inline constexpr std::uint64_t dataSize = 0x100;
inline constexpr std::uint64_t descriptorsSize = 0xA0;
inline constexpr std::uint64_t tableVaddr = dataVaddr + 0xC0;  // the data object "table"

// The sections of the executable, by index, and where the tables lie in the file.
inline constexpr std::uint32_t textSection = 1;
inline constexpr std::uint32_t descriptorSection = 2;
inline constexpr std::uint32_t stringTableSection = 3;
inline constexpr std::uint32_t symbolTableSection = 4;
inline constexpr std::uint32_t sectionNamesSection = 5;
inline constexpr std::uint64_t sectionTableAt = 0x5000;
inline constexpr std::uint64_t symbolTableAt = 0x6000;
inline constexpr std::uint64_t stringTableAt = 0x7000;
inline constexpr std::uint64_t sectionNamesAt = 0x7800;

// How a symbol of the test executable gives its code's address.
enum class Descriptor { None, Wide, Narrow };

// One symbol of the test executable: code is where its code (or data) lies; a symbol with
// a descriptor has the descriptor's address as its value, and the descriptor's first word
// (64-bit when Wide, 32-bit when Narrow) is code.
struct ExecutableSymbol {
    std::string name;
    std::uint64_t code;
    std::uint64_t size;
    Descriptor descriptor;
    std::uint8_t type;
};

inline ExecutableSymbol CodeSymbol(const std::string& name, std::uint64_t code,
                                   std::uint64_t size) {
    return {name, code, size, Descriptor::None, elf::symbolFunction};
}

inline ExecutableSymbol DescribedSymbol(const std::string& name, std::uint64_t code,
                                        std::uint64_t size, Descriptor descriptor) {
    return {name, code, size, descriptor, elf::symbolFunction};
}

// Base is Generation or a fixture derived from it.
template <typename Base>
class WithExecutableSymbols : public Base {
  protected:
    void SetUp() override {
        Base::SetUp();
        flags_.assign(this->segments_.size(), codeSegmentFlags);
        memsz_.assign(this->segments_.size(), 0);
        AddSegment({dataVaddr, dataOffset, PatternBytes(dataSize, 5)}, dataSegmentFlags);
        symbols_ = {
            DescribedSymbol("Alpha", 0x10000, 0x20, Descriptor::Wide),
            DescribedSymbol("Beta", 0x10040, 0x30, Descriptor::Narrow),
            CodeSymbol("Gamma", 0x40010, 0x10),
            CodeSymbol("Empty", 0x10080, 0),
            CodeSymbol("High", 0x90000000, 0x10),
            {"table", tableVaddr, 0x10, Descriptor::None, elf::symbolObject},
            // Its descriptor leads to an address that no segment holds.
            DescribedSymbol("Broken", 0x30000, 0x10, Descriptor::Wide),
            // Defined twice at one address: the last definition gives the size.
            CodeSymbol("Twice", 0x100c0, 0x8),
            CodeSymbol("Twice", 0x100c0, 0x10),
            // Local functions of two files, and two descriptors of one function: ambiguous.
            CodeSymbol("Local", 0x10080, 0x10),
            CodeSymbol("Local", 0x100a0, 0x10),
            DescribedSymbol("Alias", 0x10000, 0x20, Descriptor::Wide),
            DescribedSymbol("Alias", 0x10000, 0x20, Descriptor::Wide),
        };
        WriteSymbolExecutable();
    }

    // Appends a loadable segment, or puts it first when first is set.
    void AddSegment(const Segment& segment, std::uint32_t flags, bool first = false) {
        this->segments_.insert(first ? this->segments_.begin() : this->segments_.end(), segment);
        flags_.insert(first ? flags_.begin() : flags_.end(), flags);
        memsz_.insert(first ? memsz_.begin() : memsz_.end(), 0);
    }

    // The address of the symbol's descriptor in .opd: the descriptors follow each other in
    // symbol order, 24 bytes for a 64-bit one and 12 for a 32-bit one.
    std::uint64_t ValueOf(std::size_t index) const {
        std::uint64_t at = dataVaddr;
        for (std::size_t i = 0; i < index; ++i) {
            at += DescriptorBytes(symbols_[i].descriptor);
        }
        return symbols_[index].descriptor == Descriptor::None ? symbols_[index].code : at;
    }

    // The builder of the executable: every segment of segments_ with its flags, the
    // descriptors written into the data segment (kept in segments_ too, so that HashAt
    // reads them), and the sections. WriteSymbolExecutable writes it to game.elf, after edit when
    // given.
    ElfBuilder Builder() {
        ElfBuilder elf(kind_, bigEndian_);
        Segment& data = DataSegment();
        data.bytes = PatternBytes(dataSize, 5);
        std::uint64_t at = 0;
        for (const ExecutableSymbol& symbol : symbols_) {
            std::string words;
            if (symbol.descriptor == Descriptor::Wide) {
                words = elf.WordBytes<std::uint64_t>(symbol.code) +
                        elf.WordBytes<std::uint64_t>(0x58000) + elf.WordBytes<std::uint64_t>(0);
            } else if (symbol.descriptor == Descriptor::Narrow) {
                words = elf.WordBytes<std::uint32_t>(static_cast<std::uint32_t>(symbol.code)) +
                        elf.WordBytes<std::uint32_t>(0x58000) + elf.WordBytes<std::uint32_t>(0);
            }
            data.bytes.replace(at, words.size(), words);
            at += words.size();
        }
        for (std::size_t i = 0; i < this->segments_.size(); ++i) {
            const Segment& segment = this->segments_[i];
            const std::uint64_t filesz = segment.bytes.size();
            elf.AddLoadableSegment(
                {.offset = segment.offset, .vaddr = segment.vaddr, .filesz = filesz}, flags_[i],
                memsz_[i] != 0 ? memsz_[i] : filesz, 0x10);
            elf.PlaceData(segment.offset, segment.bytes);
        }
        elf.SetSectionTableOffset(sectionTableAt);
        elf.AddSection("", [](auto&) {});
        elf.AddSection(".text", [&](auto& header) {
            header.type = elf::sectionProgramBits;
            header.addr = this->segments_[0].vaddr;
            header.offset = this->segments_[0].offset;
            header.size = this->segments_[0].bytes.size();
        });
        elf.AddSection(elf::descriptorSectionName, [&](auto& header) {
            header.type = elf::sectionProgramBits;
            header.addr = dataVaddr;
            header.offset = dataOffset;
            header.size = descriptorsSize;
        });
        std::vector<FixtureSymbol> entries;
        for (std::size_t i = 0; i < symbols_.size(); ++i) {
            const ExecutableSymbol& symbol = symbols_[i];
            const std::uint32_t section =
                symbol.descriptor != Descriptor::None ? descriptorSection : textSection;
            entries.push_back({symbol.name, ValueOf(i), symbol.size, symbol.type,
                               static_cast<std::uint16_t>(section)});
        }
        elf.AddSymbolTable(entries, symbolTableAt, stringTableAt);
        elf.AddSectionNames(sectionNamesAt);
        return elf;
    }

    void WriteSymbolExecutable(const std::function<void(ElfBuilder&)>& edit = {}) {
        ElfBuilder elf = Builder();
        if (edit) {
            edit(elf);
        }
        elf.WriteFile(this->dir_.File("game.elf"));
    }

    // The .sym lines of the symbols: each symbol's code address, or with descriptorAddresses
    // its value (what a .sym file written straight from the symbol table lists).
    std::string SymText(bool descriptorAddresses = false) const {
        std::string text;
        for (std::size_t i = 0; i < symbols_.size(); ++i) {
            const ExecutableSymbol& symbol = symbols_[i];
            char line[160];
            std::snprintf(
                line, sizeof line, "%08llx T %08llx %s\r\n",
                static_cast<unsigned long long>(descriptorAddresses ? ValueOf(i) : symbol.code),
                static_cast<unsigned long long>(symbol.size), symbol.name.c_str());
            text += line;
        }
        return text;
    }

    Segment& DataSegment() {
        for (Segment& segment : this->segments_) {
            if (segment.vaddr == dataVaddr) {
                return segment;
            }
        }
        return this->segments_.back();
    }

    static std::uint64_t DescriptorBytes(Descriptor descriptor) {
        return descriptor == Descriptor::Wide ? 24 : descriptor == Descriptor::Narrow ? 12 : 0;
    }

    ElfKind kind_ = ElfKind::Ps3;
    bool bigEndian_ = true;
    std::vector<std::uint32_t> flags_;  // of each segment of segments_
    std::vector<std::uint64_t> memsz_;  // of each segment; 0 for its file size
    std::vector<ExecutableSymbol> symbols_;
};

// The line of the code-only guard for a range that fails it.
inline std::string GuardLine(const std::string& name, std::uint64_t address, std::uint32_t length,
                             const char* reason) {
    return "Function \"" + name + "\" at 0x" + HexDigits(address, 8) + " (" +
           std::to_string(length) + " bytes) is not inside executable, read-only code: " + reason +
           ".\n";
}

inline const char* const writableReason = "it lies in a writable segment";
inline const char* const notExecutableReason = "no executable segment holds it";
inline const char* const pastTheEndReason = "it runs past the end of its segment";

}  // namespace quorvex::testing
