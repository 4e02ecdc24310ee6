// -inspect through the binary: the whole output for the bundled samples, for an executable
// with a symbol table (descriptors resolved, ambiguous and broken names), for headers that
// fit neither console, and the status for files that are no 64-bit ELF file or a standard
// output that fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ExecutableSymbolInputs.h"

namespace quorvex::testing {
namespace {

using InspectSymbols = WithExecutableSymbols<Generation>;

const std::string stripped =
    "holds no symbol table: -elfSymbols needs the executable before it is stripped.\n";

// The lines the bundled samples share after the console lines: one code and one data
// segment, and no symbol table.
std::string SampleTail(const std::string& path) {
    return "Program header 0: type 0x00000001, flags R-X (0x00000005), offset 0x00000200, "
           "address 0x00010200, file size 0x00000148, memory size 0x00000148\n"
           "Program header 1: type 0x00000001, flags RW- (0x00000006), offset 0x00000400, "
           "address 0x00020000, file size 0x0000001b, memory size 0x00000400\n"
           "Symbols: none. Executable '" +
           path + "' " + stripped;
}

TEST(Inspect, TheBundledSamples) {
    const std::string ps3 =
        "'examples/sample.elf': 64-bit ELF file\n"
        "Byte order: big-endian (0x02)\n"
        "OS ABI: 0x66\n"
        "Type: 0x0002\n"
        "Machine: 0x0015\n"
        "Program headers: 2\n"
        "Sections: 0\n"
        "PS3 (-elf): fits\n"
        "PS4 (-ps4elf): OS ABI 0x66, expected 0x09; type 0x0002, expected 0xfe10; machine "
        "0x0015, expected 0x003e\n" +
        SampleTail("examples/sample.elf");
    const std::string ps4 =
        "'examples/sample-ps4.elf': 64-bit ELF file\n"
        "Byte order: little-endian (0x01)\n"
        "OS ABI: 0x09\n"
        "Type: 0xfe10\n"
        "Machine: 0x003e\n"
        "Program headers: 2\n"
        "Sections: 0\n"
        "PS3 (-elf): OS ABI 0x09, expected 0x66; type 0xfe10, expected 0x0002; machine "
        "0x003e, expected 0x0015\n"
        "PS4 (-ps4elf): fits\n" +
        SampleTail("examples/sample-ps4.elf");
    for (const auto& [path, expected] :
         {std::pair{"examples/sample.elf", ps3}, std::pair{"examples/sample-ps4.elf", ps4}}) {
        SCOPED_TRACE(path);
        for (const Args& args : {Args{"-inspect", path}, Args{"-verbose", "-inspect", path}}) {
            ToolResult result = RunTool(args, QUORVEX_SOURCE_ROOT);
            EXPECT_EQ(result.out, expected);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.status, 0);
        }
    }
}

const std::string fixtureHeader =
    "'game.elf': 64-bit ELF file\n"
    "Byte order: big-endian (0x02)\n"
    "OS ABI: 0x66\n"
    "Type: 0x0002\n"
    "Machine: 0x0015\n"
    "Program headers: 4\n"
    "Sections: 6\n"
    "PS3 (-elf): fits\n"
    "PS4 (-ps4elf): OS ABI 0x66, expected 0x09; type 0x0002, expected 0xfe10; machine 0x0015, "
    "expected 0x003e\n"
    "Program header 0: type 0x00000001, flags R-X (0x00000005), offset 0x00001000, address "
    "0x00010000, file size 0x00000100, memory size 0x00000100\n"
    "Program header 1: type 0x00000001, flags R-X (0x00000005), offset 0x00002000, address "
    "0x00040000, file size 0x00000080, memory size 0x00000080\n"
    "Program header 2: type 0x00000001, flags R-X (0x00000005), offset 0x00003000, address "
    "0x90000000, file size 0x00000020, memory size 0x00000020\n"
    "Program header 3: type 0x00000001, flags RW- (0x00000006), offset 0x00004000, address "
    "0x00050000, file size 0x00000100, memory size 0x00000100\n";

// Every distinct name in the order the table first defines it: Alpha through its 64-bit
// descriptor and Beta through its 32-bit one, Twice with its last size.
const std::string fixtureSymbols =
    "  Alpha: address 0x00010000, size 0x00000020\n"
    "  Beta: address 0x00010040, size 0x00000030\n"
    "  Gamma: address 0x00040010, size 0x00000010\n"
    "  Empty: address 0x00010080, size 0x00000000\n"
    "  High: address 0x90000000, size 0x00000010\n"
    "  table: address 0x000500c0, size 0x00000010\n"
    "  Broken: Symbol \"Broken\" names a function descriptor whose code address lies in no "
    "executable segment.\n"
    "  Twice: address 0x000100c0, size 0x00000010\n"
    "  Local: defined at more than one address\n"
    "  Alias: defined at more than one address\n";

TEST_F(InspectSymbols, CountsTheSymbolsAndListsThemWhenVerbose) {
    const std::string counted = fixtureHeader + "Symbols: 10\n";
    for (const Args& args :
         {Args{"-inspect", "game.elf"}, Args{"-inspect", "game.elf", "-verbose"}}) {
        SCOPED_TRACE(args.back());
        ToolResult result = RunTool(args, dir_.Path());
        EXPECT_EQ(result.out, counted);
        EXPECT_EQ(result.status, 0);
    }
    ToolResult verbose = RunTool({"-verbose", "-inspect", "game.elf"}, dir_.Path());
    EXPECT_EQ(verbose.out, counted + fixtureSymbols);
    EXPECT_EQ(verbose.status, 0);

    // The descriptors in the other byte order.
    bigEndian_ = false;
    WriteSymbolExecutable();
    verbose = RunTool({"-verbose", "-inspect", "game.elf"}, dir_.Path());
    const std::size_t symbols = verbose.out.find("Symbols: ");
    ASSERT_NE(symbols, std::string::npos) << verbose.out;
    EXPECT_EQ(verbose.out.substr(symbols), "Symbols: 10\n" + fixtureSymbols);
    EXPECT_EQ(verbose.status, 0);
}

// A symbol table that cannot be read is what a -elfSymbols run would fail with; so is a
// section table outside the file, which the section line says too.
TEST_F(InspectSymbols, ATableThatCannotBeRead) {
    const std::string unreadable =
        "Symbols: none. Failed to read the symbol table of executable 'game.elf'.\n";
    WriteSymbolExecutable([](ElfBuilder& elf) {
        elf.EditSection(symbolTableSection, [](auto& header) { header.offset = 0x100000; });
    });
    ToolResult result = RunTool({"-inspect", "game.elf"}, dir_.Path());
    EXPECT_EQ(result.out, fixtureHeader + unreadable);
    EXPECT_EQ(result.status, 0);

    WriteSymbolExecutable(
        [](ElfBuilder& elf) { elf.EditHeader([](auto& header) { header.shoff = 0x100000; }); });
    result = RunTool({"-inspect", "game.elf"}, dir_.Path());
    std::string expected = fixtureHeader + unreadable;
    expected.replace(expected.find("Sections: 6\n"), 12,
                     "Sections: the section header table cannot be read\n");
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.status, 0);
}

// One loadable code segment, for the headers below.
ElfBuilder OneSegment(ElfKind kind, bool bigEndian) {
    ElfBuilder elf(kind, bigEndian);
    elf.AddLoadableSegment({.offset = 0x100, .vaddr = 0x10000, .filesz = 0x10}, codeSegmentFlags,
                           0x10, 0x10);
    elf.PlaceData(0x100, std::string(0x10, 'c'));
    return elf;
}

// A 64-bit ELF file of neither console ends with 0; each console line lists every check
// that fails, in the reader's order, with the value found and the one expected.
TEST(Inspect, HeadersThatFitNeitherConsole) {
    ScratchDir dir;
    const std::string segment =
        "Program header 0: type 0x00000001, flags R-X (0x00000005), offset 0x00000100, address "
        "0x00010000, file size 0x00000010, memory size 0x00000010\n";
    const std::string noSymbols = "Symbols: none. Executable 'game.elf' " + stripped;
    struct Case {
        const char* name;
        ElfBuilder elf;
        std::string out;
    };
    std::vector<Case> cases;

    // What an ordinary toolchain for 64-bit PowerPC writes.
    cases.push_back({"AnotherOsAbi", OneSegment(ElfKind::Ps3, true),
                     "'game.elf': 64-bit ELF file\nByte order: big-endian (0x02)\nOS ABI: 0x00\n"
                     "Type: 0x0002\nMachine: 0x0015\nProgram headers: 1\nSections: 0\n"
                     "PS3 (-elf): OS ABI 0x00, expected 0x66\n"
                     "PS4 (-ps4elf): OS ABI 0x00, expected 0x09; type 0x0002, expected 0xfe10; "
                     "machine 0x0015, expected 0x003e\n" +
                         segment + noSymbols});
    cases.back().elf.EditHeader([](auto& header) { header.ident[elf::identOsAbi] = 0; });

    cases.push_back(
        {"EveryCheck", OneSegment(ElfKind::Ps4, false),
         "'game.elf': 64-bit ELF file\nByte order: little-endian (0x01)\nOS ABI: 0x03\n"
         "Type: 0x0003\nMachine: 0x00b7\nProgram headers: 1\nSections: 0\n"
         "PS3 (-elf): ident version 0x00, expected 0x01; OS ABI 0x03, expected 0x66; header size "
         "0x0048, expected 0x0040; program header size 0x0040, expected 0x0038; type 0x0003, "
         "expected 0x0002; machine 0x00b7, expected 0x0015; version 0x00000002, expected "
         "0x00000001\n"
         "PS4 (-ps4elf): ident version 0x00, expected 0x01; OS ABI 0x03, expected 0x09; header "
         "size 0x0048, expected 0x0040; program header size 0x0040, expected 0x0038; type "
         "0x0003, expected 0xfe10; machine 0x00b7, expected 0x003e; version 0x00000002, "
         "expected 0x00000001\n"
         "Program header table: cannot be read\n" +
             noSymbols});
    cases.back().elf.EditHeader([](auto& header) {
        header.ident[elf::identVersion] = 0;
        header.ident[elf::identOsAbi] = 3;
        header.ehsize = elf::fileHeaderSize + 8;
        header.phentsize = elf::programHeaderSize + 8;
        header.type = 3;
        header.machine = 0xB7;
        header.version = elf::currentVersion + 1;
    });

    cases.push_back({"ProgramHeaderTableOutsideTheFile", OneSegment(ElfKind::Ps3, true),
                     "'game.elf': 64-bit ELF file\nByte order: big-endian (0x02)\nOS ABI: 0x66\n"
                     "Type: 0x0002\nMachine: 0x0015\nProgram headers: 1\nSections: 0\n"
                     "PS3 (-elf): program header table outside the file\n"
                     "PS4 (-ps4elf): OS ABI 0x66, expected 0x09; type 0x0002, expected 0xfe10; "
                     "machine 0x0015, expected 0x003e; program header table outside the file\n"
                     "Program header table: cannot be read\n" +
                         noSymbols});
    cases.back().elf.SetFileSize(elf::fileHeaderSize + elf::programHeaderSize - 1);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.elf.WriteFile(dir.File("game.elf"));
        ToolResult result = RunTool({"-inspect", "game.elf"}, dir.Path());
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

// A file that cannot be opened, or is no 64-bit ELF file, ends with 5 and the reader's
// message, whatever follows it on the command line; nothing is written.
TEST(Inspect, FilesThatAreNoElfFile) {
    ScratchDir dir;
    MakeFolder(dir.File("folder"));
    const std::string header = OneSegment(ElfKind::Ps3, true).Build();
    auto changed = [&](std::size_t at, char value) {
        std::string bytes = header;
        bytes[at] = value;
        return bytes;
    };
    struct Case {
        const char* file;
        bool written;  // with contents; otherwise as it is
        std::string contents;
        std::string message;
    };
    const Case cases[] = {
        {"missing.elf", false, "", "Failed to open file 'missing.elf'\n"},
        {"folder", false, "", "Failed to open file 'folder'\n"},
        {"empty.elf", true, "", "'empty.elf' appears to be corrupt - too short\n"},
        {"short.elf", true, header.substr(0, elf::fileHeaderSize - 1),
         "'short.elf' appears to be corrupt - too short\n"},
        {"text.txt", true, std::string(100, 'x'),
         "'text.txt' is not a valid ELF file (Invalid ident).\n"},
        {"elf32.elf", true, changed(elf::identClass, 1),
         "'elf32.elf' is not a valid ELF file (Not 64-bit).\n"},
        {"order.elf", true, changed(elf::identData, 3),
         "'order.elf' is not a valid ELF file (Invalid endian).\n"},
    };
    for (const Case& c : cases) {
        if (c.written) {
            WriteFile(dir.File(c.file), c.contents);
        }
    }
    const std::vector<std::string> before = ListDir(dir.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        for (const Args& args : {Args{"-inspect", c.file}, Args{"-verbose", "-inspect", c.file}}) {
            ToolResult result = RunTool(args, dir.Path());
            EXPECT_EQ(result.out, c.message);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.status, 5);
        }
    }
    EXPECT_EQ(ListDir(dir.Path()), before);
}

#ifndef _WIN32
// What -inspect prints is its result: a standard output that fails, or is closed, ends
// the run with 14, for a file it could inspect and for one it could not.
TEST_F(InspectSymbols, AStandardOutputThatFailsEndsWith14) {
    for (const char* file : {"game.elf", "missing.elf"}) {
        SCOPED_TRACE(file);
        const std::string command = std::string("\"$0\" -verbose -inspect ") + file;
        ToolResult working = RunCommand(
            {"/bin/sh", "-c", command + " > /dev/null; echo status $?", ToolBinary()}, dir_.Path());
        EXPECT_EQ(working.out, std::string("status ") + (file[0] == 'g' ? "0" : "5") + "\n");
        for (const char* failing : {" > /dev/full", " >&-"}) {
            ToolResult result = RunCommand(
                {"/bin/sh", "-c", command + failing + "; echo status $? >&2", ToolBinary()},
                dir_.Path());
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "status 14\n") << failing;
        }
    }
}
#endif

}  // namespace
}  // namespace quorvex::testing
