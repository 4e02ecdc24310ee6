// Writes the seed corpus of every fuzz target: a few small, well-formed and nearly
// well-formed inputs per format, from which the fuzzer mutates its way into the readers.
//
//   quorvex_make_seeds write CORPUS_FOLDER   writes CORPUS_FOLDER/<target>/<seed>
//   quorvex_make_seeds check CORPUS_FOLDER   fails unless every seed is there, unchanged
//
// The corpus folders may hold more files than these seeds: inputs that once made a reader
// fail are kept there as regression seeds, and check leaves them alone.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/ElfBuilder.h"
#include "readers/ElfFormat.h"
#include "readers/MapFile.h"
#include "readers/VersionFile.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;
using quorvex::ElfKind;
using quorvex::testing::ElfBuilder;

struct Seed {
    std::string target;
    std::string name;
    Bytes bytes;
};

// Texts with NUL bytes inside them (custom check arguments) cannot be string literals.
Bytes JoinWithNul(std::initializer_list<std::string_view> parts) {
    Bytes joined;
    bool first = true;
    for (std::string_view part : parts) {
        if (!first) {
            joined.push_back('\0');
        }
        joined.append(part);
        first = false;
    }
    return joined;
}

// Code-like bytes for a segment: a counting pattern, so every function hashes differently.
Bytes MakeCode(std::size_t size, unsigned char first) {
    Bytes code;
    for (std::size_t index = 0; index < size; ++index) {
        code.push_back(static_cast<char>(first + index * 7));
    }
    return code;
}

// One loadable segment whose bytes follow the header and the program header table.
void AddSegment(ElfBuilder& builder, std::uint64_t fileOffset, std::uint64_t vaddr,
                const Bytes& contents) {
    builder.AddLoadableSegment({.offset = fileOffset, .vaddr = vaddr, .filesz = contents.size()},
                               quorvex::elf::segmentReadable | quorvex::elf::segmentExecutable,
                               contents.size(), 16);
    builder.PlaceData(fileOffset, contents);
}

// Two segments of 0x60 bytes at 0x10000 and 0x10200, laid out after a two-entry table.
Bytes MakeElf(ElfKind kind, bool bigEndian) {
    ElfBuilder builder(kind, bigEndian);
    builder.EditHeader([](auto& header) { header.entry = 0x10000; });
    AddSegment(builder, 0xB0, 0x10000, MakeCode(0x60, 0x11));
    AddSegment(builder, 0x110, 0x10200, MakeCode(0x60, 0x80));
    return builder.Build();
}

// The header line every map file starts with, then lines of the three kinds: a section
// line, input-file lines (one whose name runs on across columns 47 and 48) and symbol
// lines with the name at column 48.
Bytes MakeMap(std::string_view lineEnd) {
    std::string text(quorvex::MapHeader);
    auto line = [&](std::string_view content) {
        text += lineEnd;
        text += content;
    };
    line("=====================================================");
    line("00010000 00000200    16 .text");
    line("00010000 00000040     4         main.o");
    line("00010040 0000001c     4                 startup_code.o");
    line("00010040 0000001c     4                         AddValues");
    line("00010060 00000020     4                         Multiply(int, int)");
    line("00010080 \t00000010    4                         tabbed");
    line("00010090 00000010     4                         AddValues");
    text += lineEnd;
    return text;
}

std::vector<Seed> MakeSeeds() {
    std::vector<Seed> seeds;
    auto add = [&](const char* target, const char* name, Bytes bytes) {
        seeds.push_back({target, name, std::move(bytes)});
    };

    add("hex_field", "fields", "0x1F 1f 0X1F 0x  ffffffffffffffff 0ffffffffffffffff");
    add("hex_field", "prefixed", "0x0123456789ABCDEF 0xabcdef 0x");
    add("hex_field", "bad-ends", "12\t34\r\n56g 78,");

    std::string tag(quorvex::VersionTag);
    add("version", "plain", "# version of the build\n" + tag + "\n1234\n");
    add("version", "crlf-same-line", "\r\n# comment\r\n" + tag + " 42\r\n");
    add("version", "lower-case", "title\n[version_number]\n\n\n010 trailing\n");
    add("version", "not-a-tag", " " + tag + " 3\n" + tag + "=5\n" + tag + "-1\n");
    add("version", "lf-cr-before-tag", "title\n\r\r" + tag + "7");
    add("version", "no-tag", "# only comments\n[VERSION]\n");

    add("function_list", "mixed",
        "# functions to check\n"
        "main\t\t3\n"
        "10000 20 1   # address and length\n"
        "0x10200 0x54 0\n"
        " AddValues 2\n"
        "\n"
        "  5\n"
        "name with spaces 1\r\n"
        "0x10 0x10\n"
        "flags -1\n"
        "hexflags 0x10\n");
    add("function_list", "resolution",
        "0xmain 2\nwide 0\nwith space 9\nempty 1\n0x100000000 10 1\n10 0x100000000 1\n"
        "10000 main 1\n 10000 20 1\nface\ndeadbeef_init 4\n");
    add("function_list", "cr-only", "main 1\rother 2\r# no line feed at all");

    add("sym", "typed", "00010200 T 00000054 .init\r\n00010300 T 00000020 main\r\n");
    add("sym", "columns",
        "00010200 00000054 .init\n10200 24 foo bar\n10200 : 24 main  \r\n1000 : 0010 \n");
    add("sym", "bad-prefix", "0x10200 0x54 .init\n");
    add("sym", "high-byte", "1000 T 10 na\xe9me\n2000 T 10 last");

    add("map", "crlf", MakeMap("\r\n"));
    add("map", "lf", MakeMap("\n"));
    add("map", "header-only", quorvex::MapHeader);
    add("map", "text-after-data",
        std::string(quorvex::MapHeader) +
            "\n00010040 0000001c     4                         AddValues\n .data\n");

    add("elf", "ps3-big-endian", MakeElf(ElfKind::Ps3, true));
    add("elf", "ps3-little-endian", MakeElf(ElfKind::Ps3, false));
    add("elf", "ps4-little-endian", MakeElf(ElfKind::Ps4, false));
    add("elf", "ps4-big-endian", MakeElf(ElfKind::Ps4, true));
    {
        ElfBuilder builder(ElfKind::Ps3, true);
        add("elf", "ps3-no-headers", builder.Build());
        AddSegment(builder, 0x78, 0x10000, MakeCode(0x40, 0x20));
        builder.SetProgramHeaderCount(40);
        add("elf", "ps3-phnum-large", builder.Build());
        builder.SetProgramHeaderCount(1);
        builder.SetFileSize(100);
        add("elf", "ps3-table-cut", builder.Build());
    }
    {
        // More headers than are worth walking: overlapping ranges in descending order, an
        // empty one and one whose end wraps past 2^64.
        ElfBuilder builder(ElfKind::Ps4, false);
        constexpr int count = 20;
        std::uint64_t fileOffset =
            quorvex::elf::fileHeaderSize + quorvex::elf::programHeaderSize * count;
        for (int index = 0; index < count; ++index) {
            std::uint64_t vaddr = 0x20000 + static_cast<std::uint64_t>(count - 1 - index) * 8;
            std::size_t size = index == 5 ? 0 : 0x20;
            if (index == 7) {
                vaddr = 0xFFFFFFFFFFFFFFF0u;
            }
            AddSegment(builder, fileOffset, vaddr,
                       MakeCode(size, static_cast<unsigned char>(index * 13)));
            fileOffset += size;
        }
        add("elf", "ps4-many-headers", builder.Build());
    }
    {
        // No program headers, and e_phoff far past the end: reading an empty table succeeds.
        ElfBuilder builder(ElfKind::Ps4, false);
        builder.EditHeader([](auto& header) { header.phoff = 0x224645; });
        add("elf", "ps4-empty-table-far", builder.Build());
    }

    {
        // A symbol table with descriptors in .opd: a 64-bit and a 32-bit one, one whose
        // words lie in data, a name at two addresses, one twice at one address, data and
        // untyped symbols, an undefined one and one without a name.
        ElfBuilder builder(ElfKind::Ps3, true);
        AddSegment(builder, 0x100, 0x10000, MakeCode(0x40, 0x31));
        builder.AddLoadableSegment({.offset = 0x140, .vaddr = 0x20000, .filesz = 0x40},
                                   quorvex::elf::segmentReadable | quorvex::elf::segmentWritable,
                                   0x40, 16);
        builder.PlaceData(0x140, builder.WordBytes<std::uint64_t>(0x10010) +
                                     builder.WordBytes<std::uint32_t>(0x10020) +
                                     builder.WordBytes<std::uint32_t>(0x30000) +
                                     builder.WordBytes<std::uint64_t>(0x20000));
        builder.SetSectionTableOffset(0x180);
        builder.AddSection("", [](auto&) {});
        builder.AddSection(".opd", [](auto& header) {
            header.type = quorvex::elf::sectionProgramBits;
            header.addr = 0x20000;
            header.offset = 0x140;
            header.size = 0x40;
        });
        const std::uint8_t function = quorvex::elf::symbolFunction;
        builder.AddSymbolTable({{"wide", 0x20000, 0x20, function},
                                {"narrow", 0x20008, 0x10, function},
                                {"broken", 0x20010, 0x8, function},
                                {"twice", 0x10000, 0x4, function},
                                {"twice", 0x10008, 0x4, function},
                                {"same", 0x10020, 0x4, function},
                                {"same", 0x10020, 0x8, function},
                                {"table", 0x20020, 0x10, quorvex::elf::symbolObject},
                                {"_start", 0x10000, 0, quorvex::elf::symbolNoType},
                                {"undefined", 0, 0, function, quorvex::elf::sectionUndefined},
                                {"", 0x10030, 4, function}},
                               0x300, 0x500);
        builder.AddSectionNames(0x580);
        add("elf", "ps3-symbols-descriptors", builder.Build());
    }
    {
        // Extended numbering, with two symbol tables sharing one string table.
        ElfBuilder builder(ElfKind::Ps4, false);
        AddSegment(builder, 0x100, 0x10000, MakeCode(0x40, 0x52));
        builder.SetSectionTableOffset(0x180);
        builder.AddSection("", [](auto&) {});
        const std::uint32_t symbols = builder.AddSymbolTable(
            {{"main", 0x10000, 0x20}, {"helper", 0x10020, 0x20}}, 0x300, 0x400);
        builder.AddSection(".symtab", [&](auto& header) {
            header.type = quorvex::elf::sectionSymbolTable;
            header.offset = 0x300;
            header.size = 2 * quorvex::elf::symbolSize;
            header.link = symbols - 1;
        });
        const std::uint32_t names = builder.AddSectionNames(0x480);
        const std::uint32_t count = builder.SectionCount();
        builder.SetSectionCount(0);
        builder.EditHeader(
            [](auto& header) { header.shstrndx = quorvex::elf::sectionIndexElsewhere; });
        builder.EditSection(0, [&](auto& header) {
            header.size = count;
            header.link = names;
        });
        add("elf", "ps4-symbols-extended", builder.Build());
    }

    add("custom_check", "valid", JoinWithNul({"1", "1", "2", "0x1000", "20", "deadbeef", "-1"}));
    add("custom_check", "sku-bits", JoinWithNul({"1", "65535", "512", "0", "0x", "", "abc"}));
    add("custom_check", "wide-address", JoinWithNul({"0", "1", "1", "100000000", "1", "1", "0"}));
    add("custom_check", "upper-prefix", JoinWithNul({"0", "1", "1", "0X1000", "1", "1", "0"}));
    add("custom_check", "bad-ranges", JoinWithNul({"-1", "70000", "-5", "1", "1", "1", "1"}));
    add("custom_check", "long-value",
        JoinWithNul({"255", "0", "0", "0000000000001000", "00000000000000001", "1", "1"}));

    // Records files: the run of elements the tool writes, the same records pasted by hand
    // (enclosed, spread over lines, unsigned spellings, leading zeros), and texts that
    // break off or stray from the form.
    add("records", "written",
        "[-1366017487,-1365820253,-1365885261,-1736859174,-1365885213],"
        "[1549152840,1549087898,1549022938,1790683555,1549022872],[0,0,0,0,0],");
    add("records", "pasted",
        "[\r\n  [2928949809, -1365820253, 0001, 4294967295, -2147483648],\r\n"
        "\t[1,2,3,4,5]\r\n]\r\n");
    add("records", "empty-array", " [ ] ");
    add("records", "last-comma-left-out", "[1,2,3,4,5],[6,7,8,9,10]\n");
    add("records", "faults", "[1,2,3,4,5],\n[1,-,3,4294967296,5]]x");
    add("records", "cut", "[[1,2,3,4,5],[-2147483649");
    return seeds;
}

bool ReadFile(const fs::path& path, Bytes& bytes) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return !stream.bad();
}

bool WriteFile(const fs::path& path, const Bytes& bytes) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(stream.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "check") != 0)) {
        std::fprintf(stderr, "usage: %s write|check CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const bool write = std::strcmp(argv[1], "write") == 0;
    const fs::path root = argv[2];
    int problems = 0;
    for (const Seed& seed : MakeSeeds()) {
        fs::path path = root / seed.target / seed.name;
        if (write) {
            if (!WriteFile(path, seed.bytes)) {
                std::fprintf(stderr, "cannot write '%s'\n", path.string().c_str());
                ++problems;
            }
            continue;
        }
        Bytes stored;
        if (!ReadFile(path, stored) || stored != seed.bytes) {
            std::fprintf(stderr, "'%s' is missing or differs from its generator\n",
                         path.string().c_str());
            ++problems;
        }
    }
    return problems == 0 ? 0 : 1;
}
