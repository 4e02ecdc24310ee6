// A complete, valid set of generation-run inputs in a scratch folder, shared by the
// end-to-end and fault tests, with the expected records and dumps worked out independently
// of the tool's encoder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "RecordText.h"
#include "fixtures/ToolRunner.h"
#include "fixtures/ElfBuilder.h"
#include "records/CodeHash.h"

namespace quorvex::testing {

using Args = std::vector<std::string>;

// A code segment of the test executable: where it lies in memory and in the file.
struct Segment {
    std::uint64_t vaddr;
    std::uint64_t offset;
    std::string bytes;
};

inline std::string PatternBytes(std::size_t count, unsigned seed) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<char>((i * 37 + seed * 11 + (i >> 3)) & 0xFF);
    }
    return bytes;
}

// The encoded text of one record, worked out here rather than by the tool's encoder.
inline std::string RecordText(std::uint32_t versionCode, std::uint32_t offset, std::uint32_t length,
                              std::uint32_t hash, std::uint32_t flags) {
    std::uint32_t mask = hash ^ ObfuscationMask;
    char text[96];
    std::snprintf(
        text, sizeof text, "[%d,%d,%d,%d,%d],", static_cast<std::int32_t>(versionCode ^ mask),
        static_cast<std::int32_t>(offset ^ mask), static_cast<std::int32_t>(length ^ mask),
        static_cast<std::int32_t>(hash), static_cast<std::int32_t>(flags ^ mask));
    return text;
}

// The dump of a record whose offset is relative to a symbol.
inline std::string RelativeDumpText(const CheckRecord& record, const char* absolute) {
    std::string plain = DumpText(record);
    std::uint32_t mask = record.hash ^ ObfuscationMask;
    char line[128];
    std::snprintf(line, sizeof line, "Offset:  0x%08x (Absolute 0x%s, ObfuscatedOfs: %d)\n",
                  record.offset, absolute, static_cast<std::int32_t>(record.offset ^ mask));
    std::size_t start = plain.find("Offset:");
    std::size_t end = plain.find('\n', start) + 1;
    return plain.replace(start, end - start, line);
}

// A complete, valid set of generation inputs in a scratch folder: a big-endian PS3
// executable with two code segments, a .sym file and a map file naming the same symbols,
// a function list and a version file.
class Generation : public ::testing::Test {
  protected:
    static constexpr std::uint32_t versionCode = 0x00030007;  // version 7, SKU 3

    void SetUp() override {
        segments_ = {{0x10000, 0x1000, PatternBytes(0x100, 1)},
                     {0x40000, 0x2000, PatternBytes(0x80, 2)},
                     {0x90000000, 0x3000, PatternBytes(0x20, 4)}};
        WriteExecutable();
        WriteFile(dir_.File("game.sym"),
                  "00010000 T 00000020 Alpha\r\n"
                  "00010040 T 00000030 Beta\r\n"
                  "00040010 T 00000010 Gamma\r\n"
                  "00010080 T 00000000 Empty\r\n"
                  "90000000 T 00000010 High\r\n");
        WriteFile(dir_.File("game.map"),
                  "Address  Size     Align Out     In      File    Symbol\n"
                  "========================================================\n"
                  "00010000 00000100    16 .text\n"
                  "00010000 00000020     4                         Alpha\n"
                  "00010040 00000030     4                         Beta\n"
                  "00040010 00000010     4                         Gamma\n");
        WriteFile(dir_.File("funcs.txt"),
                  "# checked functions\n"
                  "Alpha\n"
                  "Beta    5   # with flags\n"
                  "0x40010 0x10 -1\n");
        WriteFile(dir_.File("version.txt"), "[VERSION_NUMBER] 7\n");
    }

    void WriteExecutable(ElfKind kind = ElfKind::Ps3, bool bigEndian = true) {
        ElfBuilder elf(kind, bigEndian);
        for (const Segment& segment : segments_) {
            elf.AddProgramHeader([&](auto& header) {
                header.type = elf::segmentLoadable;
                header.offset = segment.offset;
                header.vaddr = segment.vaddr;
                header.filesz = segment.bytes.size();
                header.memsz = segment.bytes.size();
            });
            elf.PlaceData(segment.offset, segment.bytes);
        }
        elf.WriteFile(dir_.File("game.elf"));
    }

    // The hash of length bytes at address, read from the segments directly.
    std::uint32_t HashAt(std::uint64_t address, std::uint32_t length) const {
        for (const Segment& segment : segments_) {
            if (address >= segment.vaddr &&
                address + length <= segment.vaddr + segment.bytes.size()) {
                const auto* bytes = reinterpret_cast<const unsigned char*>(segment.bytes.data()) +
                                    (address - segment.vaddr);
                return ComputeCodeHash(bytes, bytes + length);
            }
        }
        ADD_FAILURE() << "no segment holds " << address;
        return 0;
    }

    // The records file the standard function list must produce, offsets relative to base.
    std::string ExpectedRecords(std::uint64_t base = 0) const {
        return RecordText(versionCode, static_cast<std::uint32_t>(0x10000 - base), 0x20,
                          HashAt(0x10000, 0x20), 0) +
               RecordText(versionCode, static_cast<std::uint32_t>(0x10040 - base), 0x30,
                          HashAt(0x10040, 0x30), 5) +
               RecordText(versionCode, static_cast<std::uint32_t>(0x40010 - base), 0x10,
                          HashAt(0x40010, 0x10), 0xFFFFFFFF);
    }

    ToolResult Run(const Args& extra) const {
        Args args{"-elf",        "game.elf", "-funcs", "funcs.txt", "-version",
                  "version.txt", "-sku",     "3",      "-out",      "out.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        ToolResult result = RunTool(args, dir_.Path());
        EXPECT_EQ(result.err, "");
        return result;
    }

    std::string Output() const { return ReadFile(dir_.File("out.txt")); }

    ScratchDir dir_;
    std::vector<Segment> segments_;
};

inline const char* const versionLine = "Game version 7, SKU ID 3 = version code 0x00030007\n";

}  // namespace quorvex::testing
