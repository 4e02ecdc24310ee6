// Several SKUs in one generation run, through the binary: each -alsoSku file is what a run
// with that SKU alone writes, the SKU tests and version code lines come in command-line
// order, nothing is committed before every file was written, and outputs that name one
// file, or an input, are refused before anything is read.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>

#include <csignal>
#endif

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "GenerationInputs.h"

namespace quorvex::testing {
namespace {

using Names = std::vector<std::string>;

// The version code line of version 7 (version.txt) with sku, formed here.
std::string VersionLineFor(unsigned sku) {
    char line[80];
    std::snprintf(line, sizeof line, "Game version 7, SKU ID %u = version code 0x%08x\n", sku,
                  (sku << 16) | 7u);
    return line;
}

// A run with three more SKUs beside -sku 3 (one of them 3 again), and the options that
// shape the records.
struct SkuSetCase {
    const char* name;
    Args options;
};

void PrintTo(const SkuSetCase& c, std::ostream* out) {
    *out << c.name;
}

class SkuSet : public Generation, public ::testing::WithParamInterface<SkuSetCase> {};

TEST_P(SkuSet, EachFileIsWhatARunWithItsSkuAloneWrites) {
    const Args& options = GetParam().options;
    Args several = options;
    several.insert(several.end(), {"-alsoSku", "0", "sku0.txt", "-alsoSku", "65535", "sku65535.txt",
                                   "-alsoSku", "3", "again.txt"});
    WriteFile(dir_.File("sku0.txt"), "old records");
    const ToolResult result = Run(several);
    const Names written = ListDir(dir_.Path());

    // The lines of the -out SKU's own run, with one version code line more per extra SKU
    // after its own: the dumps of -verbose and the closing line are the -out SKU's alone.
    const ToolResult alone = Run(options);
    ASSERT_EQ(alone.status, 0) << alone.out;
    ASSERT_EQ(alone.out.substr(0, std::string(versionLine).size()), versionLine);
    EXPECT_EQ(result.out, versionLine + VersionLineFor(0) + VersionLineFor(65535) +
                              VersionLineFor(3) +
                              alone.out.substr(std::string(versionLine).size()));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(written, (Names{"again.txt", "funcs.txt", "game.elf", "game.map", "game.sym",
                              "out.txt", "sku0.txt", "sku65535.txt", "version.txt"}));

    const std::string own = ReadFile(dir_.File("out.txt"));
    EXPECT_EQ(ReadFile(dir_.File("again.txt")), own);
    const struct {
        const char* sku;
        const char* file;
    } extras[] = {{"0", "sku0.txt"}, {"65535", "sku65535.txt"}};
    for (const auto& extra : extras) {
        SCOPED_TRACE(extra.file);
        Args single = options;
        single.insert(single.end(), {"-sku", extra.sku, "-out", "single.txt"});
        ASSERT_EQ(Run(single).status, 0);
        EXPECT_EQ(ReadFile(dir_.File(extra.file)), ReadFile(dir_.File("single.txt")));
        EXPECT_NE(ReadFile(dir_.File(extra.file)), own);
    }
}

INSTANTIATE_TEST_SUITE_P(
    RecordShapes, SkuSet,
    ::testing::Values(SkuSetCase{"SymFile", {"-sym", "game.sym"}},
                      SkuSetCase{"MapFile", {"-map", "game.map"}},
                      SkuSetCase{"RelativeTo", {"-sym", "game.sym", "-relativeto", "Beta"}},
                      SkuSetCase{"VerboseDumps", {"-sym", "game.sym", "-verbose"}}),
    [](const ::testing::TestParamInfo<SkuSetCase>& info) { return info.param.name; });

TEST_F(Generation, ExtraSkuFileHoldsItsOwnVersionCode) {
    ToolResult result = Run({"-sym", "game.sym", "-alsoSku", "9", "nine.txt"});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(Output(), ExpectedRecords());
    const std::uint32_t nine = 0x00090007;
    EXPECT_EQ(ReadFile(dir_.File("nine.txt")),
              RecordText(nine, 0x10000, 0x20, HashAt(0x10000, 0x20), 0) +
                  RecordText(nine, 0x10040, 0x30, HashAt(0x10040, 0x30), 5) +
                  RecordText(nine, 0x40010, 0x10, HashAt(0x40010, 0x10), 0xFFFFFFFF));
}

// A run that must end before any file is committed: what it prints (after the version
// code lines of SKUs 3, 2 and 4 when versionLines is set) and its status.
struct UncommittedCase {
    const char* name;
    Args extra;
    std::string message;
    int status;
    bool versionLines;
};

void PrintTo(const UncommittedCase& c, std::ostream* out) {
    *out << c.name;
}

class Uncommitted : public Generation, public ::testing::WithParamInterface<UncommittedCase> {};

TEST_P(Uncommitted, PrintsItsMessageAndCommitsNothing) {
    const UncommittedCase& c = GetParam();
    MakeFolder(dir_.File("folder"));
    WriteFile(dir_.File("out.txt"), "[1,2,3,4,5],");
    WriteFile(dir_.File("b.txt"), "old b");
    Args extra{"-sym", "game.sym"};
    extra.insert(extra.end(), c.extra.begin(), c.extra.end());
    ToolResult result = Run(extra);
    EXPECT_EQ(result.out, (c.versionLines ? versionLine + VersionLineFor(2) + VersionLineFor(4)
                                          : std::string()) +
                              c.message);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(Output(), "[1,2,3,4,5],");
    EXPECT_EQ(ReadFile(dir_.File("b.txt")), "old b");
    EXPECT_EQ(ListDir(dir_.Path()), (Names{"b.txt", "folder", "funcs.txt", "game.elf", "game.map",
                                           "game.sym", "out.txt", "version.txt"}));
    EXPECT_EQ(ListDir(dir_.File("folder")), Names{});
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, Uncommitted,
    ::testing::Values(UncommittedCase{"ExtraSkuAboveRange",
                                      {"-alsoSku", "2", "b.txt", "-alsoSku", "65536", "c.txt"},
                                      "Invalid SKU, 65536. SKU must be 0..65535\n",
                                      1,
                                      false},
                      UncommittedCase{"FirstFailingSkuInCommandLineOrder",
                                      {"-alsoSku", "-1", "b.txt", "-alsoSku", "70000", "c.txt"},
                                      "Invalid SKU, -1. SKU must be 0..65535\n",
                                      1,
                                      false},
                      UncommittedCase{"OwnSkuTestedFirst",
                                      {"-alsoSku", "70000", "b.txt", "-sku", "65536"},
                                      "Invalid SKU, 65536. SKU must be 0..65535\n",
                                      1,
                                      false},
                      UncommittedCase{"ExtraSkuTestedBeforeTheVersionFile",
                                      {"-version", "missing.txt", "-alsoSku", "70000", "b.txt"},
                                      "Invalid SKU, 70000. SKU must be 0..65535\n",
                                      1,
                                      false},
                      UncommittedCase{"LastFileInAMissingFolder",
                                      {"-alsoSku", "2", "b.txt", "-alsoSku", "4", "none/c.txt"},
                                      "Failed to open output file 'none/c.txt'\n",
                                      10,
                                      true},
                      UncommittedCase{"FileThatIsAFolder",
                                      {"-alsoSku", "2", "folder", "-alsoSku", "4", "b.txt"},
                                      "Failed to open output file 'folder'\n",
                                      10,
                                      true}),
    [](const ::testing::TestParamInfo<UncommittedCase>& info) { return info.param.name; });

// Two outputs that name one file, or an extra output that names an input: the refusal, the
// banner and -1, before anything is read or written.
struct RefusalCase {
    const char* name;
    Args extra;
    std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class OutputRefusal : public Generation, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(OutputRefusal, IsACommandLineErrorThatTouchesNothing) {
    const RefusalCase& c = GetParam();
    MakeFolder(dir_.File("folder"));
    WriteFile(dir_.File("out.txt"), "[1,2,3,4,5],");
    WriteFile(dir_.File("old.txt"), "old");
    const std::string funcs = ReadFile(dir_.File("funcs.txt"));
    Args extra{"-sym", "game.sym"};
    extra.insert(extra.end(), c.extra.begin(), c.extra.end());
    ToolResult result = Run(extra);
    EXPECT_EQ(result.out, c.message + usageBanner);
    EXPECT_EQ(result.status, exitStatusOfMinusOne);
    EXPECT_EQ(Output(), "[1,2,3,4,5],");
    EXPECT_EQ(ReadFile(dir_.File("old.txt")), "old");
    EXPECT_EQ(ReadFile(dir_.File("funcs.txt")), funcs);
    EXPECT_EQ(ListDir(dir_.Path()), (Names{"folder", "funcs.txt", "game.elf", "game.map",
                                           "game.sym", "old.txt", "out.txt", "version.txt"}));
    EXPECT_EQ(ListDir(dir_.File("folder")), Names{});
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, OutputRefusal,
    ::testing::Values(
        RefusalCase{"SameNameAsOut",
                    {"-alsoSku", "2", "out.txt"},
                    "Output file 'out.txt' is named twice.\n"},
        RefusalCase{"OutByAnotherPath",
                    {"-alsoSku", "2", "folder/../out.txt"},
                    "Output file 'folder/../out.txt' is named twice.\n"},
        RefusalCase{"TwoExtrasOneExistingFile",
                    {"-alsoSku", "2", "old.txt", "-alsoSku", "4", "./old.txt"},
                    "Output file './old.txt' is named twice.\n"},
        RefusalCase{"NewFileByTwoPaths",
                    {"-alsoSku", "2", "new.txt", "-alsoSku", "4", "folder/../new.txt"},
                    "Output file 'folder/../new.txt' is named twice.\n"},
        RefusalCase{"NewOutByAnotherPath",
                    {"-out", "folder/new.txt", "-alsoSku", "2", "./folder/new.txt"},
                    "Output file './folder/new.txt' is named twice.\n"},
        RefusalCase{"TheFunctionList",
                    {"-alsoSku", "2", "funcs.txt"},
                    "Output file 'funcs.txt' is also the function list of this run.\n"},
        RefusalCase{"TheExecutable",
                    {"-alsoSku", "2", "old.txt", "-alsoSku", "2", "./game.elf"},
                    "Output file './game.elf' is also the executable of this run.\n"},
        RefusalCase{"TheVersionFile",
                    {"-alsoSku", "2", "folder/../version.txt"},
                    "Output file 'folder/../version.txt' is also the version file of this run.\n"},
        RefusalCase{"TheMapFile",
                    {"-map", "game.map", "-alsoSku", "2", "game.map"},
                    "Output file 'game.map' is also a symbol file of this run.\n"},
        RefusalCase{"FirstInCommandLineOrder",
                    {"-alsoSku", "2", "game.sym", "-alsoSku", "4", "out.txt"},
                    "Output file 'game.sym' is also a symbol file of this run.\n"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST_F(Generation, DummyAndVerifyRunsIgnoreExtraSkus) {
    ASSERT_EQ(Run({"-sym", "game.sym"}).status, 0);
    const std::string funcs = ReadFile(dir_.File("funcs.txt"));
    const Args dummy{"-dummyCRCs", "7", "4", "-seed", "5", "-sku", "3", "-out", "dummy.txt"};
    const Args verify{"-verify", "out.txt",   "-elf",     "game.elf",    "-sym", "game.sym",
                      "-funcs",  "funcs.txt", "-version", "version.txt", "-sku", "3"};
    for (const Args& args : {dummy, verify}) {
        SCOPED_TRACE(args[0]);
        const ToolResult plain = RunTool(args, dir_.Path());
        const std::string dummyBytes = ReadFile(dir_.File("dummy.txt"));
        const ToolResult extra =
            RunTool(With(args, {"-alsoSku", "70000", "funcs.txt", "-alsoSku", "2", "out.txt"}),
                    dir_.Path());
        EXPECT_EQ(extra.out, plain.out);
        EXPECT_EQ(extra.status, plain.status);
        EXPECT_EQ(ReadFile(dir_.File("dummy.txt")), dummyBytes);
        EXPECT_EQ(ReadFile(dir_.File("funcs.txt")), funcs);
        EXPECT_EQ(Output(), ExpectedRecords());
    }
}

#ifndef _WIN32
TEST_F(Generation, CharacterDevicesMayBeNamedByEveryOutput) {
    ToolResult result = Run({"-sym", "game.sym", "-out", "/dev/null", "-alsoSku", "2", "/dev/null",
                             "-alsoSku", "4", "four.txt", "-alsoSku", "5", "/dev/null"});
    EXPECT_EQ(result.out, versionLine + VersionLineFor(2) + VersionLineFor(4) + VersionLineFor(5) +
                              "Generated CRCs for 3 functions.\n");
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(Run({"-sym", "game.sym", "-sku", "4", "-out", "single.txt"}).status, 0);
    EXPECT_EQ(ReadFile(dir_.File("four.txt")), ReadFile(dir_.File("single.txt")));
}

TEST_F(Generation, FullDeviceAmongTheOutputsCommitsNothing) {
    WriteFile(dir_.File("out.txt"), "old");
    // Unprivileged, so that a faulty build could not replace the device with a file.
    Args command{ToolBinary(),  "-elf",      "game.elf", "-sym",     "game.sym",
                 "-funcs",      "funcs.txt", "-sku",     "3",        "-version",
                 "version.txt", "-out",      "out.txt",  "-alsoSku", "2",
                 "/dev/full",   "-alsoSku",  "4",        "four.txt"};
    if (!RunUnprivileged(command, dir_.Path())) {
        GTEST_SKIP() << unprivilegedSkip;
    }
    // That user writes the files beside the device.
    namespace fs = std::filesystem;
    const auto writable = fs::perms::group_write | fs::perms::others_write;
    fs::permissions(dir_.Path(), writable, fs::perm_options::add);
    fs::permissions(dir_.File("out.txt"), writable, fs::perm_options::add);
    ToolResult result = RunCommand(command, dir_.Path());
    EXPECT_EQ(result.out, versionLine + VersionLineFor(2) + VersionLineFor(4) +
                              "Failed to write output file '/dev/full'\n");
    EXPECT_EQ(result.status, 10);
    EXPECT_EQ(Output(), "old");
    EXPECT_FALSE(FileExists(dir_.File("four.txt")));
}

// Standard output written directly gets its records only once every file was written:
// a file that no write can reach (a file size limit of 0) leaves it without any.
TEST_F(Generation, DirectTargetGetsItsBytesAfterEveryFileWasWritten) {
    ToolResult result = RunCommand({"/bin/sh",     "-c",          "ulimit -f 0; exec \"$@\"",
                                    "sh",          ToolBinary(),  "-elf",
                                    "game.elf",    "-sym",        "game.sym",
                                    "-funcs",      "funcs.txt",   "-version",
                                    "version.txt", "-sku",        "3",
                                    "-out",        "/dev/stdout", "-alsoSku",
                                    "2",           "two.txt"},
                                   dir_.Path());
    EXPECT_EQ(result.out,
              versionLine + VersionLineFor(2) + "Failed to write output file 'two.txt'\n");
    EXPECT_EQ(result.status, 10);
    EXPECT_FALSE(FileExists(dir_.File("two.txt")));

    result = Run({"-sym", "game.sym", "-out", "/dev/stdout", "-alsoSku", "2", "two.txt"});
    EXPECT_EQ(result.out, versionLine + VersionLineFor(2) + ExpectedRecords() +
                              "Generated CRCs for 3 functions.\n");
    EXPECT_EQ(result.status, 0);
}

// A commit that fails: the files committed before it stay, the later ones are not
// committed. The run is held at its first write to a FIFO, which comes after every file
// was written and before any commit, while the last target is made a folder, over which
// no file can be renamed.
TEST_F(Generation, FailedCommitKeepsTheFilesCommittedBeforeIt) {
    std::string funcs;
    for (int i = 0; i < 4000; ++i) {
        funcs += "0x10000 0x20 0\n";  // records enough to fill a pipe's buffer
    }
    WriteFile(dir_.File("funcs.txt"), funcs);
    WriteFile(dir_.File("out.txt"), "old out");
    WriteFile(dir_.File("last.txt"), "old last");
    const char* script =
        "mkfifo pipe || exit 99\n"
        "\"$@\" > printed.txt &\n"
        "exec 3< pipe\n"
        "dd bs=1 count=1 <&3 > piped.txt 2> /dev/null\n"
        "rm last.txt && mkdir last.txt && : > last.txt/kept\n"
        "cat <&3 >> piped.txt\n"
        "wait $!\n"
        "status=$?\n"
        "rm pipe\n"
        "exit $status\n";
    ToolResult result = RunCommand(
        {"/bin/sh", "-c",        script,     "sh",          ToolBinary(), "-elf", "game.elf",
         "-funcs",  "funcs.txt", "-version", "version.txt", "-sku",       "3",    "-out",
         "out.txt", "-alsoSku",  "2",        "pipe",        "-alsoSku",   "4",    "last.txt"},
        dir_.Path());
    EXPECT_EQ(result.status, 10);
    EXPECT_EQ(ReadFile(dir_.File("printed.txt")), versionLine + VersionLineFor(2) +
                                                      VersionLineFor(4) +
                                                      "Failed to write output file 'last.txt'\n");
    std::string three;
    std::string two;
    for (int i = 0; i < 4000; ++i) {
        three += RecordText(versionCode, 0x10000, 0x20, HashAt(0x10000, 0x20), 0);
        two += RecordText(0x00020007, 0x10000, 0x20, HashAt(0x10000, 0x20), 0);
    }
    EXPECT_EQ(Output(), three);
    EXPECT_EQ(ReadFile(dir_.File("piped.txt")), two);
    EXPECT_EQ(ListDir(dir_.File("last.txt")), Names{"kept"});
    EXPECT_EQ(ListDir(dir_.Path()),
              (Names{"funcs.txt", "game.elf", "game.map", "game.sym", "last.txt", "out.txt",
                     "piped.txt", "printed.txt", "version.txt"}));
}

// A signal while every file is written and none committed leaves no temporary file of any
// of them: unnamed ones on Linux, and without /proc (hidden in a mount namespace of its
// own), where each is named, every one is removed before the tool ends. The run is held at
// its write to a FIFO, which comes after every file was written.
TEST_F(Generation, SignalBeforeTheCommitsLeavesNoTemporaryFile) {
    std::string funcs;
    for (int i = 0; i < 4000; ++i) {
        funcs += "0x10000 0x20 0\n";  // records enough to fill a pipe's buffer
    }
    WriteFile(dir_.File("funcs.txt"), funcs);
    const std::string held =
        "ulimit -c 0; mkfifo pipe || exit 99\n"
        "\"$@\" > /dev/null &\n"
        "p=$!\n"
        "exec 3< pipe\n"
        "dd bs=1 count=1 <&3 > /dev/null 2>&1\n"
        "kill -TERM $p; wait $p; echo status $?\n"
        "rm pipe\n";
    const Args tool{ToolBinary(),  "-elf", "game.elf", "-funcs", "funcs.txt", "-version",
                    "version.txt", "-sku", "3",        "-out",   "out.txt",   "-alsoSku",
                    "2",           "pipe", "-alsoSku", "4",      "last.txt"};
    const bool canHideProc = geteuid() == 0 && access("/usr/bin/unshare", X_OK) == 0;
    for (bool hideProc : {false, true}) {
        if (hideProc && !canHideProc) {
            continue;
        }
        SCOPED_TRACE(hideProc ? "without /proc" : "with /proc");
        WriteFile(dir_.File("out.txt"), "old out");
        WriteFile(dir_.File("last.txt"), "old last");
        Args command{"/bin/sh", "-c",
                     (hideProc ? "mount -t tmpfs none /proc || exit 3\n" : "") + held, "sh"};
        if (hideProc) {
            command.insert(command.begin(), {"/usr/bin/unshare", "-m"});
        }
        command.insert(command.end(), tool.begin(), tool.end());
        ToolResult result = RunCommand(command, dir_.Path());
        EXPECT_EQ(result.out, "status " + std::to_string(128 + SIGTERM) + "\n") << result.err;
        EXPECT_EQ(Output(), "old out");
        EXPECT_EQ(ReadFile(dir_.File("last.txt")), "old last");
        EXPECT_EQ(ListDir(dir_.Path()), (Names{"funcs.txt", "game.elf", "game.map", "game.sym",
                                               "last.txt", "out.txt", "version.txt"}));
    }
    if (!canHideProc) {
        GTEST_SKIP() << "the named temporary files need root and unshare to hide /proc";
    }
}
#endif

}  // namespace
}  // namespace quorvex::testing
