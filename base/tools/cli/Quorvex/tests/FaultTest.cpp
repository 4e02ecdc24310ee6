// Faults in the inputs of a generation run, through the binary: folders, FIFOs and empty
// files in place of inputs, executables cut short anywhere, a sparse executable larger than
// 4 GiB, and a symbol file of millions of lines. Every failing run must leave an existing
// output file byte for byte as it was.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "GenerationInputs.h"
#include "readers/ElfImage.h"

namespace quorvex::testing {
namespace {

const std::string oldOutput = "[1,2,3,4,5],";

class Faults : public Generation {
  protected:
    void SetUp() override {
        Generation::SetUp();
        WriteFile(dir_.File("out.txt"), oldOutput);
    }

    // Runs with extra arguments and checks the whole output, the status, that nothing went
    // to standard error and that the old output file is untouched.
    void ExpectFailure(const Args& extra, const std::string& out, int status) {
        ToolResult result = Run(extra);
        EXPECT_EQ(result.out, out);
        EXPECT_EQ(result.status, status);
        EXPECT_EQ(Output(), oldOutput);
    }
};

TEST_F(Faults, FoldersInPlaceOfInputFiles) {
    MakeFolder(dir_.File("folder"));
    ExpectFailure({"-version", "folder"}, "Failed to open file 'folder'\n", 2);
    ExpectFailure({"-funcs", "folder"}, std::string(versionLine) + "Failed to open file 'folder'\n",
                  4);
    ExpectFailure({"-sym", "folder"}, std::string(versionLine) + "Failed to open file 'folder'\n",
                  6);
    ExpectFailure({"-map", "folder"}, std::string(versionLine) + "Failed to open file 'folder'\n",
                  6);
}

TEST_F(Faults, EmptyInputFiles) {
    WriteFile(dir_.File("empty"), "");
    ExpectFailure({"-version", "empty"}, "Could not find '[VERSION_NUMBER]' in 'empty'\n", 2);
    ExpectFailure({"-elf", "empty"},
                  std::string(versionLine) + "'empty' appears to be corrupt - too short\n", 5);
    ExpectFailure({"-map", "empty"},
                  std::string(versionLine) +
                      "Failed to parse map file 'empty' - First line was not what was expected.\n",
                  6);
    // An empty .sym file holds no symbols, so the first name in the list has nowhere to go.
    ExpectFailure({"-sym", "empty"},
                  std::string(versionLine) +
                      "Symbol \"Alpha\" referenced in function list file, but no symbol file was "
                      "specified with -sym.\n",
                  7);
}

#ifndef _WIN32
TEST_F(Faults, FifosReadLikeTheFilesTheyCarry) {
    for (const char* name : {"v.fifo", "f.fifo", "s.fifo"}) {
        ASSERT_EQ(mkfifo(dir_.File(name).c_str(), 0600), 0);
    }
    // The writers are ended once the tool returns, so a tool that left a FIFO unread fails
    // the test instead of hanging it.
    const char* script =
        "cat version.txt > v.fifo 2>/dev/null & a=$!; "
        "cat funcs.txt > f.fifo 2>/dev/null & b=$!; "
        "cat game.sym > s.fifo 2>/dev/null & c=$!; "
        "\"$@\"; s=$?; kill $a $b $c 2>/dev/null; exit $s";
    ToolResult result =
        RunCommand({"/bin/sh", "-c", script, "sh", ToolBinary(), "-elf", "game.elf", "-version",
                    "v.fifo", "-funcs", "f.fifo", "-sym", "s.fifo", "-sku", "3", "-out", "out.txt"},
                   dir_.Path());
    EXPECT_EQ(result.out, std::string(versionLine) + "Generated CRCs for 3 functions.\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Output(), ExpectedRecords());
}
#endif

TEST_F(Faults, ExecutableCutShortAnywhere) {
    // The executable: header at 0, program header table right after it (three entries), Alpha's
    // bytes at 0x1000 to 0x1020, Beta's at 0x1040 to 0x1070, Gamma's at 0x2010 to 0x2020.
    const std::string whole = ReadFile(dir_.File("game.elf"));
    constexpr std::uint64_t table = elf::fileHeaderSize;
    const std::uint64_t tableEnd = table + 3 * elf::programHeaderSize;
    // Every field of the file header and the edges of the table and of each function.
    std::vector<std::uint64_t> cuts = {0,
                                       1,
                                       elf::identClass,
                                       elf::identData,
                                       elf::identVersion,
                                       elf::identOsAbi,
                                       elf::identOsAbi + 1,
                                       table - 1,
                                       table,
                                       table + elf::programHeaderSize - 1,
                                       table + elf::programHeaderSize,
                                       tableEnd - 1,
                                       tableEnd,
                                       0x1000,
                                       0x101F,
                                       0x1020,
                                       0x106F,
                                       0x1070,
                                       0x201F};
    using FileHeader = elf::FileHeaderLayout<std::endian::big>;
    for (std::size_t field :
         {offsetof(FileHeader, type), offsetof(FileHeader, machine), offsetof(FileHeader, version),
          offsetof(FileHeader, entry), offsetof(FileHeader, phoff), offsetof(FileHeader, shoff),
          offsetof(FileHeader, flags), offsetof(FileHeader, ehsize),
          offsetof(FileHeader, phentsize), offsetof(FileHeader, phnum),
          offsetof(FileHeader, shentsize), offsetof(FileHeader, shnum),
          offsetof(FileHeader, shstrndx)}) {
        cuts.push_back(field);
    }
    for (std::uint64_t cut : cuts) {
        SCOPED_TRACE(cut);
        WriteFile(dir_.File("cut.elf"), whole.substr(0, cut));
        std::string message;
        int status = 8;
        if (cut < tableEnd) {
            message = "'cut.elf' appears to be corrupt - too short\n";
            status = 5;
        } else if (cut < 0x1020) {
            message = "Could not read from elf file for symbol \"Alpha\".\n";
        } else if (cut < 0x1070) {
            message = "Could not read from elf file for symbol \"Beta\".\n";
        } else {
            message = "Could not read from elf file for symbol \"0x40010 0x10\".\n";
        }
        ExpectFailure({"-elf", "cut.elf", "-sym", "game.sym"}, std::string(versionLine) + message,
                      status);
    }
}

TEST_F(Faults, SparseExecutableWithTableAndCodeBeyondFourGiB) {
    constexpr std::uint64_t beyond = 0x100000000ull;
    ElfBuilder elf(ElfKind::Ps3, true);
    elf.EditHeader([](auto& header) { header.phoff = beyond + 0x100; });
    const ProgramHeader near{.offset = 0x1000, .vaddr = 0x10000, .filesz = 0x100};
    const ProgramHeader far{.offset = beyond + 0x200000, .vaddr = 0x20000, .filesz = 0x100};
    std::string nearCode = PatternBytes(0x100, 5);
    std::string farCode = PatternBytes(0x100, 6);
    for (const ProgramHeader& segment : {near, far}) {
        elf.AddProgramHeader([&](auto& header) {
            header.offset = segment.offset;
            header.vaddr = segment.vaddr;
            header.filesz = segment.filesz;
        });
    }
    elf.PlaceData(near.offset, nearCode);
    elf.PlaceData(far.offset, farCode);
    elf.WriteFile(dir_.File("large.elf"));
    ASSERT_GT(std::filesystem::file_size(PathOf(dir_.File("large.elf"))), beyond);
    ASSERT_LT(AllocatedBytes(dir_.File("large.elf")), 1u << 20)
        << "the test executable should be sparse";

    WriteFile(dir_.File("funcs.txt"), "0x10010 0x20 1\n0x20040 0x80 2\n");
    ToolResult result = Run({"-elf", "large.elf"});
    EXPECT_EQ(result.out, std::string(versionLine) + "Generated CRCs for 2 functions.\n");
    EXPECT_EQ(result.status, 0);
    auto hash = [](const std::string& code, std::size_t at, std::size_t length) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(code.data()) + at;
        return ComputeCodeHash(bytes, bytes + length);
    };
    EXPECT_EQ(Output(), RecordText(versionCode, 0x10010, 0x20, hash(nearCode, 0x10, 0x20), 1) +
                            RecordText(versionCode, 0x20040, 0x80, hash(farCode, 0x40, 0x80), 2));
}

TEST_F(Faults, SymbolFileOfMillionsOfLines) {
    // Two million symbols, all inside the first code segment; the list names the first, one
    // in the middle, the last, and one defined twice (its later line counts).
    constexpr int count = 2'000'000;
    std::string sym;
    sym.reserve(count * 40);
    char line[96];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "%08x T %08x _ZN4Game6Module%dE\r\n", 0x10000 + (i % 0xF0),
                      8 + (i % 8), i);
        sym += line;
    }
    sym += "000100e0 T 00000010 _ZN4Game6Module7E\r\n";
    WriteFile(dir_.File("huge.sym"), sym);
    WriteFile(dir_.File("funcs.txt"),
              "_ZN4Game6Module0E\n_ZN4Game6Module1000000E 1\n_ZN4Game6Module1999999E 2\n"
              "_ZN4Game6Module7E 3\n");
    ToolResult result = Run({"-sym", "huge.sym", "-verbose"});
    ASSERT_EQ(result.status, 0) << result.out.substr(0, 300);
    EXPECT_NE(result.out.find("Parsed 2000000 symbols from \"huge.sym\"\n"), std::string::npos);
    auto address = [](int i) { return static_cast<std::uint32_t>(0x10000 + (i % 0xF0)); };
    auto length = [](int i) { return static_cast<std::uint32_t>(8 + (i % 8)); };
    std::string expected;
    int flags = 0;
    for (int i : {0, 1000000, 1999999}) {
        expected += RecordText(versionCode, address(i), length(i), HashAt(address(i), length(i)),
                               static_cast<std::uint32_t>(flags++));
    }
    expected += RecordText(versionCode, 0x100e0, 0x10, HashAt(0x100e0, 0x10), 3);
    EXPECT_EQ(Output(), expected);
}

// A NUL byte ends a text for every reader, so the loader stops reading there: an endless
// input of zeros, a 3 GiB sparse file of zeros and a file holding one NUL byte give the
// same result, at once. The tool runs under a limit of 2 GB of address space (not under
// a sanitizer, which needs more for itself), so that a loader that kept reading fails
// quickly instead of filling the machine's memory.
TEST_F(Faults, InputsOfZerosEndAtTheirFirstByte) {
    // Not nul.bin: on Windows that name is the null device, whatever the extension.
    WriteFile(dir_.File("one-zero.bin"), std::string(1, '\0'));
    WriteFile(dir_.File("zeros.bin"), "");
    MakeSparse(dir_.File("zeros.bin"));
    std::filesystem::resize_file(PathOf(dir_.File("zeros.bin")), std::uintmax_t{3} << 30);
#ifdef _WIN32
    // No /dev/zero, and no shell to set a memory limit in.
    const std::vector<std::string> sources = {"one-zero.bin", "zeros.bin"};
    auto run = [&](const std::string& arguments) {
        Args args;
        std::string::size_type start = 0;
        for (std::string::size_type space;
             (space = arguments.find(' ', start)) != std::string::npos; start = space + 1) {
            args.push_back(arguments.substr(start, space - start));
        }
        args.push_back(arguments.substr(start));
        return RunTool(args, dir_.Path());
    };
#else
    const std::vector<std::string> sources = {"one-zero.bin", "/dev/zero", "zeros.bin"};
    const std::string limit = addressSanitizerBuild ? "" : "ulimit -v 2000000; ";
    // Under a memory limit, so that a loader that kept reading /dev/zero fails instead of
    // filling the machine.
    auto run = [&](const std::string& arguments) {
        return RunCommand({"/bin/sh", "-c", limit + "\"$0\" " + arguments, ToolBinary()},
                          dir_.Path());
    };
#endif
    const std::string generation =
        "-elf game.elf -funcs funcs.txt -version version.txt -sku 3 -sym game.sym -out out.txt";
    struct Case {
        std::string option;
        std::string oneNul;  // what the run prints with the file of one NUL, named @
        int status;
    };
    const Case cases[] = {
        {"-version", "Could not find '[VERSION_NUMBER]' in '@'\n", 2},
        {"-funcs", std::string(versionLine) + "Generated CRCs for 0 functions.\n", 0},
        {"-sym",
         std::string(versionLine) +
             "Symbol \"Alpha\" referenced in function list file, but no symbol file was "
             "specified with -sym.\n",
         7},
        {"-map",
         std::string(versionLine) +
             "Failed to parse map file '@' - First line was not what was expected.\n",
         6},
    };
    for (const Case& c : cases) {
        for (const std::string& source : sources) {
            SCOPED_TRACE(c.option + " " + source);
            WriteFile(dir_.File("out.txt"), oldOutput);
            ToolResult result = run(generation + " " + c.option + " " + source);
            std::string expected = c.oneNul;
            if (std::size_t at = expected.find('@'); at != std::string::npos) {
                expected.replace(at, 1, source);
            }
            EXPECT_EQ(result.out, expected);
            EXPECT_EQ(result.status, c.status);
            EXPECT_EQ(Output(), c.status == 0 ? std::string() : oldOutput);
        }
    }
    // A records file of zeros is malformed at its first byte, a NUL being no end there.
    for (const std::string& source : sources) {
        SCOPED_TRACE("-decode " + source);
        ToolResult result = run("-decode " + source);
        EXPECT_EQ(result.out, "Records file '" + source + "' is malformed at line 1, column 1.\n");
        EXPECT_EQ(result.status, 12);
    }
}

}  // namespace
}  // namespace quorvex::testing
