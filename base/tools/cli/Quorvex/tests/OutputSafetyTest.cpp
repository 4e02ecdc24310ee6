// The output file under faults, through the binary: no room for a temporary file, targets
// that name the process's own descriptors, signals in the middle of a run, and links
// planted in shared folders. Each failing run must leave the old output file byte for
// byte as it was and nothing beside it. POSIX only: these are POSIX devices, signals and
// permissions.
#ifndef _WIN32

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "GenerationInputs.h"
#include "platform/OutputFile.h"

namespace quorvex::testing {
namespace {

using Names = std::vector<std::string>;

const std::string oldOutput = "[1,2,3,4,5],";
const std::string generated = "Generated CRCs for 3 functions.\n";

// A small dummy run and what it prints around its records.
const std::vector<std::string> smallDummy = {"-dummyCRCs", "1234", "2", "-seed", "1"};
const std::string smallDummyOpening =
    "Generating 2 dummy CRCs using version number 1234\n"
    "Game version 1234, SKU ID 0 = version code 0x000004d2\n";
const std::string smallDummyDone = "Generated dummy CRCs for 2 functions.\n";

std::vector<std::string> SmallDummyTo(const std::string& target) {
    std::vector<std::string> args = smallDummy;
    args.insert(args.end(), {"-out", target});
    return args;
}

// Binds a Unix socket at path; false when path is too long for one.
bool MakeSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return bound;
}

// Runs script with /bin/sh in folder; "$0" in it is the tool.
ToolResult RunScript(const std::string& script, const std::string& folder) {
    return RunCommand({"/bin/sh", "-c", script, ToolBinary()}, folder);
}

ino_t InodeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

// Why strace cannot trace the tool here, or empty when it can.
std::string WhyStraceCannotTrace(const char* strace) {
    if (access(strace, X_OK) != 0) {
        return "strace is not installed";
    }
    if (RunCommand({strace, "-o", "/dev/null", "/bin/true"}).status != 0) {
        return "strace cannot trace programs here (no ptrace)";
    }
    return "";
}

// strace's command up to the traced program, which writes the trace to file and passes
// options on: the tool's own environment, but with the sanitizers' leak check off, as it
// cannot run in a traced process (it would end an otherwise clean run with 1).
std::vector<std::string> StraceCommand(const char* strace, const std::string& file,
                                       const std::vector<std::string>& options) {
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    const std::string environment = std::string("ASAN_OPTIONS=") +
                                    (sanitizerOptions != nullptr ? sanitizerOptions : "") +
                                    ":detect_leaks=0";
    std::vector<std::string> command = {strace, "-f", "-o", file, "-E", environment};
    command.insert(command.end(), options.begin(), options.end());
    return command;
}

class OutputSafety : public Generation {
  protected:
    // The generation run's arguments, up to -out, as a shell command.
    static constexpr const char* run =
        "\"$0\" -elf game.elf -funcs funcs.txt -version version.txt -sku 3 -sym game.sym";

    // The names in the scratch folder that a run must leave as they were.
    static Names InputNames() {
        return {"funcs.txt", "game.elf", "game.map", "game.sym", "version.txt"};
    }
    static Names InputNamesAnd(const std::string& name) {
        Names names = InputNames();
        names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A file system with no free inode (a tmpfs of two: its root and the old file) has no room
// for a temporary file: the run fails to open its output and the old file is untouched,
// where a write in place would have replaced it with part of the new records.
TEST_F(OutputSafety, NoFreeInodeRefusesTheOutputAndKeepsTheOldFile) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const std::string mountPoint = dir_.File("full");
    ASSERT_EQ(mkdir(mountPoint.c_str(), 0755), 0);
    if (mount("none", mountPoint.c_str(), "tmpfs", 0, "size=64k,nr_inodes=2") != 0) {
        GTEST_SKIP() << "this system does not let the tests mount a tmpfs";
    }
    const std::string target = mountPoint + "/out.json";
    WriteFile(target, oldOutput);
    const std::string typed = "full/out.json";

    ToolResult generation = Run({"-sym", "game.sym", "-out", typed});
    EXPECT_EQ(generation.out,
              std::string(versionLine) + "Failed to open output file '" + typed + "'\n");
    EXPECT_EQ(generation.status, 10);
    ToolResult dummy = RunTool({"-dummyCRCs", "1", "2000", "-out", typed}, dir_.Path());
    EXPECT_EQ(dummy.out,
              "Generating 2000 dummy CRCs using version number 1\n"
              "Game version 1, SKU ID 0 = version code 0x00000001\n"
              "Failed to open output file '" +
                  typed + "'\n");
    EXPECT_EQ(dummy.status, 9);

    EXPECT_EQ(ReadFile(target), oldOutput);
    EXPECT_EQ(ListDir(mountPoint), Names{"out.json"});
    EXPECT_EQ(umount(mountPoint.c_str()), 0);
}

// A path that names one of the tool's own descriptors writes the file that descriptor has
// open, through it: a file the shell opened for the tool stays that file (the same inode),
// is appended to when opened to append, and receives the records in order with the
// messages when it is standard output.
TEST_F(OutputSafety, TargetsNamingADescriptorAreWrittenThroughIt) {
    const std::string earlier = "earlier line\n";
    const std::string records = ExpectedRecords();
    struct Case {
        const char* target;
        const char* redirection;  // opens f.out for the tool
        bool append;
        bool messagesInFile;  // standard output goes to f.out too
    };
    const Case cases[] = {
        {"/dev/stdout", ">", false, true},    {"/dev/stdout", ">>", true, true},
        {"/dev/fd/1", ">>", true, true},      {"/proc/self/fd/1", ">", false, true},
        {"/dev/stderr", "2>", false, false},  {"/dev/stderr", "2>>", true, false},
        {"/dev/fd/5", "5>>", true, false},    {"/proc/self/fd/5", "5>", false, false},
        {"link-to-stdout", ">>", true, true},
    };
    ASSERT_EQ(symlink("/dev/stdout", dir_.File("link-to-stdout").c_str()), 0);
    Names expectedNames = InputNamesAnd("f.out");
    expectedNames.push_back("link-to-stdout");
    std::sort(expectedNames.begin(), expectedNames.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.redirection);
        WriteFile(dir_.File("f.out"), earlier);
        const ino_t before = InodeOf(dir_.File("f.out"));
        std::string script =
            std::string(run) + " -out " + c.target + " " + c.redirection + " f.out";
        if (!c.messagesInFile) {
            script += " > messages";
        }
        ToolResult result = RunScript(script + "; echo status $?", dir_.Path());

        EXPECT_EQ(result.out, "status 0\n");
        std::string expected = c.append ? earlier : "";
        if (c.messagesInFile) {
            expected += std::string(versionLine) + records + generated;
        } else {
            expected += records;
            EXPECT_EQ(ReadFile(dir_.File("messages")), std::string(versionLine) + generated);
            std::remove(dir_.File("messages").c_str());
        }
        EXPECT_EQ(ReadFile(dir_.File("f.out")), expected);
        EXPECT_EQ(InodeOf(dir_.File("f.out")), before) << "the file was replaced";
        EXPECT_EQ(ListDir(dir_.Path()), expectedNames);
    }
}

// A descriptor that is not open, or open only to read, is no output.
TEST_F(OutputSafety, ClosedOrReadOnlyDescriptorIsRefused) {
    for (const char* script : {" -out /dev/fd/7", " -out /dev/stdin < version.txt"}) {
        SCOPED_TRACE(script);
        ToolResult result = RunScript(std::string(run) + script + "; echo status $?", dir_.Path());
        std::string target = std::string(script).substr(6);
        target = target.substr(0, target.find(' '));
        EXPECT_EQ(result.out, std::string(versionLine) + "Failed to open output file '" + target +
                                  "'\nstatus 10\n");
        EXPECT_EQ(ReadFile(dir_.File("version.txt")), "[VERSION_NUMBER] 7\n");
    }
}

// Records written to standard output through a pipe come whole, in order with the
// messages: after the dumps of a generation run, and each before its own dump in a dummy
// run of thousands of records, more than any stream buffer holds.
TEST_F(OutputSafety, StandardOutputTargetThroughAPipeKeepsRecordsAndMessagesInOrder) {
    ToolResult toFile = Run({"-sym", "game.sym", "-verbose"});
    ASSERT_EQ(toFile.status, 0);
    ToolResult piped =
        RunScript(std::string(run) + " -verbose -out /dev/stdout | cat", dir_.Path());
    const std::size_t last = toFile.out.rfind(generated);
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(piped.out, toFile.out.substr(0, last) + ExpectedRecords() + generated);

    const Args dummy = {"-dummyCRCs", "1", "3000", "-seed", "77", "-verbose"};
    Args toFileArgs = dummy;
    toFileArgs.insert(toFileArgs.end(), {"-out", "dummy.json"});
    ToolResult dummyToFile = RunTool(toFileArgs, dir_.Path());
    ASSERT_EQ(dummyToFile.status, 0);
    const std::string dummyRecords = ReadFile(dir_.File("dummy.json"));
    // The messages up to the first dump, then each record followed by its dump, then the
    // last line.
    const std::string& messages = dummyToFile.out;
    const std::size_t tail = messages.rfind("Generated dummy CRCs");
    std::size_t dump = messages.find("Dummy CRC ");
    ASSERT_NE(dump, std::string::npos);
    ASSERT_NE(tail, std::string::npos);
    std::string expected = messages.substr(0, dump);
    std::size_t record = 0;
    int count = 0;
    while (dump < tail) {
        std::size_t nextDump = std::min(messages.find("Dummy CRC ", dump + 1), tail);
        std::size_t recordEnd = dummyRecords.find("],", record);
        ASSERT_NE(recordEnd, std::string::npos);
        expected += dummyRecords.substr(record, recordEnd + 2 - record);
        expected += messages.substr(dump, nextDump - dump);
        record = recordEnd + 2;
        dump = nextDump;
        ++count;
    }
    expected += messages.substr(tail);
    ASSERT_EQ(count, 3000);
    ASSERT_EQ(record, dummyRecords.size());
    std::string command = "\"$0\"";
    for (const std::string& argument : dummy) {
        command += " " + argument;
    }
    ToolResult dummyPiped = RunScript(command + " -out /dev/stdout | cat", dir_.Path());
    EXPECT_EQ(dummyPiped.out, expected);
}

// A signal in the middle of a large run leaves nothing beside the target: the temporary
// file has no name until it is complete, so even kill -9 leaves none, and the signals
// still end the tool as they would have. Where there is no /proc (here: /proc hidden in
// a mount namespace of its own), the temporary file is named, and every signal that
// would end the tool removes it first: 32 and 33 too, which end a process although the C
// library keeps them for itself and lets no program catch them through sigaction.
TEST_F(OutputSafety, SignalMidRunLeavesNoTemporaryFile) {
    // Waits until the tool has its temporary file open, then sends the signal. No core
    // file is written (ulimit -c 0), so that the folder holds only what the tool left.
    // The tool starts through env --default-signal=INT,QUIT, as a shell without job control
    // starts its background commands with SIGINT and SIGQUIT ignored; the shell itself with
    // every signal at its default action, as from a terminal (posix_spawn would start it
    // with 32 and 33 ignored, and an ignored signal stays ignored in the tool).
    const std::string start =
        "ulimit -c 0; "
        "env --default-signal=INT,QUIT \"$0\" -dummyCRCs 1 3000000 -seed 9 -out out.json > "
        "/dev/null & "
        "p=$!; ";
    const std::string end = "kill -$1 $p; wait $p; echo status $?";
    const std::string withProc =
        start +
        "while ! ls -l /proc/$p/fd 2>/dev/null | grep -q \"$(pwd -P)/\"; do sleep 0.01; done; " +
        end;
    const std::string withoutProc = "mount -t tmpfs none /proc || exit 3; " + start +
                                    "while ! ls -A | grep -q quorvex-out; do sleep 0.01; done; " +
                                    end;
    struct Signal {
        const char* name;
        int number;
        bool keptByTheCLibrary = false;
    };
    const Signal endingSignals[] = {
        {"TERM", SIGTERM}, {"INT", SIGINT},   {"HUP", SIGHUP},       {"PIPE", SIGPIPE},
        {"QUIT", SIGQUIT}, {"USR1", SIGUSR1}, {"USR2", SIGUSR2},     {"ALRM", SIGALRM},
        {"XCPU", SIGXCPU}, {"PROF", SIGPROF}, {"VTALRM", SIGVTALRM}, {"32", 32, true},
        {"33", 33, true},
    };
    const bool canHideProc = geteuid() == 0 && access("/usr/bin/unshare", X_OK) == 0;
    for (bool hideProc : {false, true}) {
        if (hideProc && !canHideProc) {
            continue;
        }
        for (const Signal& signal : endingSignals) {
            if (signal.keptByTheCLibrary && emulatedTool) {
                continue;
            }
            SCOPED_TRACE(std::string(signal.name) + (hideProc ? " without /proc" : ""));
            WriteFile(dir_.File("out.json"), oldOutput);
            std::vector<std::string> command = {"/bin/sh", "-c", hideProc ? withoutProc : withProc,
                                                ToolBinary(), signal.name};
            if (hideProc) {
                command.insert(command.begin(), {"/usr/bin/unshare", "-m"});
            }
            ToolResult result = RunCommandWithDefaultSignals(command, dir_.Path());
            EXPECT_EQ(result.out, "status " + std::to_string(128 + signal.number) + "\n")
                << result.err;
            EXPECT_TRUE(ReadFile(dir_.File("out.json")) == oldOutput)
                << "the old file was replaced";
            EXPECT_EQ(ListDir(dir_.Path()), InputNamesAnd("out.json"));
        }
    }
    // kill -9 ends the tool at once: only the unnamed file leaves nothing.
    WriteFile(dir_.File("out.json"), oldOutput);
    ToolResult killed = RunCommand({"/bin/sh", "-c", withProc, ToolBinary(), "KILL"}, dir_.Path());
    EXPECT_EQ(killed.out, "status " + std::to_string(128 + SIGKILL) + "\n") << killed.err;
    EXPECT_TRUE(ReadFile(dir_.File("out.json")) == oldOutput) << "the old file was replaced";
    EXPECT_EQ(ListDir(dir_.Path()), InputNamesAnd("out.json"));
    if (!canHideProc) {
        GTEST_SKIP() << "the named temporary file needs root and unshare to hide /proc";
    }
    if (emulatedTool) {
        GTEST_SKIP() << "signals 32 and 33 do not reach a tool under a user-mode emulator, "
                        "whose own C library keeps them";
    }
}

// Without /proc (hidden in a mount namespace of its own), the output is written through a
// named temporary file, which replaces the target and leaves nothing beside it, and the
// paths that lead into /proc, /dev/stdout among them, are ordinary paths to a folder that
// is not there.
TEST_F(OutputSafety, WithoutProcTheTargetIsReplacedThroughANamedFile) {
    if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0) {
        GTEST_SKIP() << "hiding /proc needs root and unshare";
    }
    if (addressSanitizerBuild) {
        GTEST_SKIP() << "the sanitizer's leak checker fails a tool that ends without /proc";
    }
    ToolResult reference = RunTool(SmallDummyTo("reference.txt"), dir_.Path());
    ASSERT_EQ(reference.status, 0);
    WriteFile(dir_.File("out.json"), oldOutput);
    ToolResult result =
        RunCommand({"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                    "mount -t tmpfs none /proc || exit 3; "
                    "\"$0\" -dummyCRCs 1234 2 -seed 1 -out out.json; echo status $?; "
                    "\"$0\" -dummyCRCs 1234 2 -seed 1 -out /dev/stdout; echo status $?",
                    ToolBinary()},
                   dir_.Path());
    EXPECT_EQ(result.out, smallDummyOpening + smallDummyDone + "status 0\n" + smallDummyOpening +
                              "Failed to open output file '/dev/stdout'\nstatus 9\n")
        << result.err;
    EXPECT_EQ(ReadFile(dir_.File("out.json")), ReadFile(dir_.File("reference.txt")));
    Names names = InputNamesAnd("out.json");
    names.push_back("reference.txt");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(ListDir(dir_.Path()), names);
}

// A link planted in a sticky folder that everyone may write to is followed only when it
// belongs to the user running the tool or to the folder's owner, as the kernel follows
// links there: a link another user planted in /tmp to the victim's file fails the run,
// touching neither the link nor the file.
TEST_F(OutputSafety, LinkPlantedInASharedFolderByAnotherUserIsNotFollowed) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a link to another user needs root";
    }
    const uid_t other = 65534;
    const std::string shared = dir_.File("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string victim = dir_.File("victim.txt");
    const std::string link = shared + "/out.json";
    const std::string typed = "shared/out.json";
    struct Case {
        const char* what;
        uid_t linkOwner;
        uid_t folderOwner;
        mode_t folderMode;
        bool followed;
    };
    const Case cases[] = {
        {"another user's link in a sticky shared folder", other, 0, 01777, false},
        {"the user's own link", 0, 0, 01777, true},
        {"the folder owner's link", other, other, 01777, true},
        {"a shared folder without the sticky bit", other, 0, 0777, true},
        {"a sticky folder others may not write to", other, 0, 01775, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(victim, oldOutput);
        std::remove(link.c_str());
        ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        ASSERT_EQ(chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);

        ToolResult result = Run({"-sym", "game.sym", "-out", typed});
        if (c.followed) {
            EXPECT_EQ(result.out, std::string(versionLine) + generated);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(ReadFile(victim), ExpectedRecords());
        } else {
            EXPECT_EQ(result.out,
                      std::string(versionLine) + "Failed to open output file '" + typed + "'\n");
            EXPECT_EQ(result.status, 10);
            EXPECT_EQ(ReadFile(victim), oldOutput);
        }
        struct stat info {};
        ASSERT_EQ(lstat(link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        EXPECT_EQ(ListDir(shared), Names{"out.json"});
    }
    // The same rule for a link on the way to the target, not only the last one.
    ASSERT_EQ(chown(shared.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(mkdir(dir_.File("real").c_str(), 0755), 0);
    const std::string folderLink = shared + "/folder";
    ASSERT_EQ(symlink(dir_.File("real").c_str(), folderLink.c_str()), 0);
    ASSERT_EQ(lchown(folderLink.c_str(), other, other), 0);
    ToolResult result = Run({"-sym", "game.sym", "-out", "shared/folder/out.json"});
    EXPECT_EQ(result.out,
              std::string(versionLine) + "Failed to open output file 'shared/folder/out.json'\n");
    EXPECT_EQ(result.status, 10);
    EXPECT_EQ(ListDir(dir_.File("real")), Names{});
}

// A name swapped, while the tool runs, between another user's FIFO or socket and that
// user's link to a file of the user running the tool, in a sticky folder everyone may
// write to: the tool fails to open its output (another user's FIFO there is refused too,
// so none of the runs writes into it), but it never follows the link, however the swaps
// fall. (Opening what the walk saw as a FIFO by name again would follow the link swapped
// in meanwhile.)
TEST_F(OutputSafety, NameSwappedBetweenAFifoOrSocketAndALinkIsNeverFollowed) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "a second user needs root";
    }
    const uid_t other = 65534;
    const std::string shared = dir_.File("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string victim = dir_.File("victim.txt");
    WriteFile(victim, oldOutput);
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    const ino_t victimInode = InodeOf(victim);
    const std::string opened = smallDummyOpening + smallDummyDone;
    const std::string refused = smallDummyOpening + "Failed to open output file 'shared/out.txt'\n";
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "socket");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t swapper = fork();
        ASSERT_GE(swapper, 0);
        if (swapper == 0) {
            // The second user: a link to the victim as out.txt, a FIFO (held open to read,
            // so that a writer does not wait) or a socket as spare, then the two names
            // exchanged as fast as the system allows.
            close(ready[0]);
            bool made = chdir(shared.c_str()) == 0 && setgroups(0, nullptr) == 0 &&
                        setgid(other) == 0 && setuid(other) == 0 &&
                        symlink(victim.c_str(), "out.txt") == 0;
            if (fifo) {
                made =
                    made && mkfifo("spare", 0666) == 0 && open("spare", O_RDWR | O_NONBLOCK) >= 0;
            } else {
                made = made && MakeSocket("spare");
            }
            if (!made || write(ready[1], "r", 1) != 1) {
                _exit(1);
            }
            for (;;) {
                renameat2(AT_FDCWD, "out.txt", AT_FDCWD, "spare", RENAME_EXCHANGE);
            }
        }
        close(ready[1]);
        char signal = 0;
        const bool started = read(ready[0], &signal, 1) == 1;
        close(ready[0]);
        int wroteIntoFifo = 0;
        for (int runIndex = 0; started && runIndex < 300; ++runIndex) {
            ToolResult result = RunTool(SmallDummyTo("shared/out.txt"), dir_.Path());
            if (result.status == 0) {
                ++wroteIntoFifo;
                EXPECT_TRUE(fifo);
                EXPECT_EQ(result.out, opened);
            } else {
                EXPECT_EQ(result.status, 9);
                EXPECT_EQ(result.out, refused);
            }
            if (ReadFile(victim) != oldOutput || InodeOf(victim) != victimInode) {
                ADD_FAILURE() << "the linked file changed in run " << runIndex;
                break;
            }
        }
        kill(swapper, SIGKILL);
        int status = 0;
        waitpid(swapper, &status, 0);
        ASSERT_TRUE(started) << "the second user could not make its files";
        if (fifo) {
            std::printf("runs that wrote into the FIFO: %d of 300\n", wroteIntoFifo);
        }
        EXPECT_EQ(ListDir(shared), (Names{"out.txt", "spare"}));
        EXPECT_EQ(ReadFile(victim), oldOutput);
        std::remove((shared + "/out.txt").c_str());
        std::remove((shared + "/spare").c_str());
    }
}

// Under a PID namespace of its own with the /proc of its parent (unshare -pf without a
// new /proc), the tool's process number differs from the one /proc shows, and
// /dev/stdout is still standard output: appended to with >>, written to a pipe.
TEST_F(OutputSafety, StandardOutputTargetInAnotherPidNamespace) {
    if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0) {
        GTEST_SKIP() << "a PID namespace needs root and unshare";
    }
    const std::string earlier = "earlier line\n";
    const std::string records =
        "[556696514,557418640,556725190,398530601,556697472],"
        "[-339590886,-337650648,-339564781,-584197391,-339589692],";
    const std::string command = "\"$0\" -dummyCRCs 1234 2 -seed 1 -out /dev/stdout";
    WriteFile(dir_.File("app.txt"), earlier);
    const ino_t before = InodeOf(dir_.File("app.txt"));
    ToolResult appended = RunCommand({"/usr/bin/unshare", "-pf", "/bin/sh", "-c",
                                      command + " >> app.txt; echo status $?", ToolBinary()},
                                     dir_.Path());
    EXPECT_EQ(appended.out, "status 0\n") << appended.err;
    EXPECT_EQ(ReadFile(dir_.File("app.txt")),
              earlier + smallDummyOpening + records + smallDummyDone);
    EXPECT_EQ(InodeOf(dir_.File("app.txt")), before) << "the file was replaced";

    ToolResult piped = RunCommand({"/usr/bin/unshare", "-pf", "/bin/sh", "-c",
                                   "(" + command + "; echo status $?) | cat", ToolBinary()},
                                  dir_.Path());
    EXPECT_EQ(piped.out, smallDummyOpening + records + smallDummyDone + "status 0\n") << piped.err;
}

// A relative output path in a working folder whose path is longer than PATH_MAX is
// written there, as a plain open would write it: the path is never made absolute.
TEST_F(OutputSafety, WorkingFolderDeeperThanPathMax) {
    ToolResult reference = RunTool(SmallDummyTo("reference.txt"), dir_.Path());
    ASSERT_EQ(reference.status, 0);
    const std::string records = ReadFile(dir_.File("reference.txt"));
    const std::string part(200, 'd');
    // 25 folders of 200 letters: more than 5,000 characters below the scratch folder.
    // rm -rf takes the tree apart again, which walks it by descriptors too.
    ToolResult result = RunScript(
        "top=$(pwd -P); i=0; while [ $i -lt 25 ]; do mkdir " + part + " && cd -P " + part +
            " || exit 3; i=$((i+1)); done; "
            "\"$0\" -dummyCRCs 1234 2 -seed 1 -out out.txt; echo status $?; cat out.txt; "
            "cd \"$top\" && rm -rf " +
            part,
        dir_.Path());
    EXPECT_EQ(result.out, smallDummyOpening + smallDummyDone + "status 0\n" + records);
    EXPECT_EQ(ListDir(dir_.Path()), InputNamesAnd("reference.txt"));
}

// Targets the kernel would not open as a file: links whose text ends in "/" or "/."
// (they demand a folder, and none is there), and a socket. Each fails the run with the
// open-failure message, touching nothing.
TEST_F(OutputSafety, LinksDemandingAFolderAndSocketsAreRefused) {
    WriteFile(dir_.File("f2"), oldOutput);
    MakeFolder(dir_.File("d"));
    ASSERT_EQ(symlink("f2/", dir_.File("slash").c_str()), 0);
    ASSERT_EQ(symlink("f2/.", dir_.File("slashDot").c_str()), 0);
    ASSERT_EQ(symlink("d/", dir_.File("folderSlash").c_str()), 0);
    ASSERT_EQ(symlink("missing/", dir_.File("missingSlash").c_str()), 0);
    const bool socketMade = MakeSocket(dir_.File("socket"));
    Names names = InputNames();
    names.insert(names.end(), {"d", "f2", "folderSlash", "missingSlash", "slash", "slashDot"});
    if (socketMade) {
        names.push_back("socket");
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> targets = {"slash", "slashDot", "folderSlash", "missingSlash"};
    if (socketMade) {
        targets.push_back("socket");
    }
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        ToolResult result = RunTool(SmallDummyTo(target), dir_.Path());
        EXPECT_EQ(result.out, smallDummyOpening + "Failed to open output file '" + target + "'\n");
        EXPECT_EQ(result.status, 9);
        EXPECT_EQ(ReadFile(dir_.File("f2")), oldOutput);
        EXPECT_EQ(ListDir(dir_.Path()), names);
        EXPECT_EQ(ListDir(dir_.File("d")), Names{});
    }
    if (!socketMade) {
        GTEST_SKIP() << "the scratch folder's path is too long for a socket";
    }
}

// A standard stream the tool was started without gets the null device, so that the files
// the tool opens cannot take its number: with standard output closed, messages must not
// end up in the records file.
TEST_F(OutputSafety, ClosedStandardStreamsAreNotGivenToTheFilesItOpens) {
    const std::string dummy = "\"$0\" -dummyCRCs 1 2000 -seed 5 -verbose -out r.json";
    ToolResult reference = RunScript(dummy + " > /dev/null; echo status $?", dir_.Path());
    ASSERT_EQ(reference.out, "status 0\n");
    const std::string records = ReadFile(dir_.File("r.json"));
    ASSERT_EQ(records.compare(0, 1, "["), 0);
    for (const char* closed : {">&-", "<&- >&- 2>&-", "<&-", "2>&-"}) {
        SCOPED_TRACE(closed);
        std::remove(dir_.File("r.json").c_str());
        std::string redirect = std::string(" ") + closed;
        if (std::string(closed).find(">&-") == std::string::npos) {
            redirect += " > /dev/null";
        }
        ToolResult result = RunScript(dummy + redirect + "; echo status $? >&2", dir_.Path());
        EXPECT_EQ(result.err, "status 0\n");
        EXPECT_TRUE(ReadFile(dir_.File("r.json")) == records) << "the records file changed";

        ToolResult generation = RunScript(
            std::string(run) + " -verbose -out out.txt" + redirect + "; echo status $? >&2",
            dir_.Path());
        EXPECT_EQ(generation.err, "status 0\n");
        EXPECT_EQ(Output(), ExpectedRecords());
    }
}

// A standard stream closed at start holds the null device the tool gave it, so a path that
// names it is no output: the records would vanish there while the run ended with 0. The
// records file, an extra SKU's, the dummy run's and a verify report named that way fail
// with the open-failure message and status, with nothing written beside.
TEST_F(OutputSafety, StandardStreamClosedAtStartIsRefusedAsTheTarget) {
    ASSERT_EQ(Run({"-sym", "game.sym"}).status, 0);  // out.txt for the verify run
    const std::string dummy = "\"$0\" -dummyCRCs 1234 2 -seed 1";
    const std::string verify =
        "\"$0\" -verify out.txt -elf game.elf -version version.txt -sku 3 -sym game.sym";
    ToolResult verified = RunScript(verify, dir_.Path());
    ASSERT_EQ(verified.status, 0);
    struct Case {
        std::string command;  // up to the target
        const char* target;
        const char* closing;
        std::string printed;  // before the failure, when standard output is open
        int status;
    };
    const Case cases[] = {
        {std::string(run) + " -out", "/dev/stdout", ">&-", "", 10},
        {std::string(run) + " -out", "/dev/fd/1", ">&-", "", 10},
        {dummy + " -out", "/dev/stdout", ">&-", "", 9},
        {dummy + " -out", "/dev/fd/1", ">&-", "", 9},
        // An extra SKU's file as well, and the other files are then not committed.
        {std::string(run) + " -out other.txt -alsoSku 4", "/dev/stdout", ">&-", "", 10},
        {std::string(run) + " -out", "/dev/stderr", "2>&-", versionLine, 10},
        {dummy + " -out", "/dev/stdin", "<&-", smallDummyOpening, 9},
        {verify + " -junit", "/dev/stderr", "2>&-", verified.out, 10},
        {verify + " -json", "/dev/fd/0", "<&-", verified.out, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.target + " " + c.closing);
        const bool outputClosed = std::string(c.closing) == ">&-";
        ToolResult result = RunScript(c.command + " " + c.target + " " + c.closing +
                                          "; echo status $? " + (outputClosed ? ">&2" : ""),
                                      dir_.Path());
        const std::string status = "status " + std::to_string(c.status) + "\n";
        if (outputClosed) {
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, status);
        } else {
            EXPECT_EQ(result.out,
                      c.printed + "Failed to open output file '" + c.target + "'\n" + status);
            EXPECT_EQ(result.err, "");
        }
        EXPECT_EQ(ListDir(dir_.Path()), InputNamesAnd("out.txt"));
        EXPECT_EQ(Output(), ExpectedRecords());
    }
}

// A FIFO or regular file that another user planted in a sticky folder the group or
// everyone may write to is refused as the target unless it belongs to the user running
// the tool or to the folder's owner, as the kernel's strictest rule for files created
// there has it, whatever the system's setting: root's run neither writes the records into
// a FIFO the planter reads nor replaces the planter's file (mode 666, which the
// replacement would keep, owner included). The records file, the dummy run's and a
// verify report alike; the planted file keeps its bytes, owner and mode.
TEST_F(OutputSafety, FifoOrFilePlantedInASharedFolderByAnotherUserIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    ASSERT_EQ(Run({"-sym", "game.sym"}).status, 0);  // out.txt for the verify run
    const std::string verifyArgs =
        "-verify out.txt -elf game.elf -version version.txt -sku 3 -sym game.sym";
    ToolResult verified = RunScript("\"$0\" " + verifyArgs, dir_.Path());
    ASSERT_EQ(verified.status, 0);
    const uid_t other = 65534;
    const std::string shared = dir_.File("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    const std::string typed = "shared/planted";
    const std::string planted = dir_.File(typed);
    struct Target {
        std::string command;  // up to the target
        std::string opened;   // what the run prints when it writes the target
        std::string refused;  // and when it fails to open it
        int status;           // then
        std::string written;  // what it writes, as a run into a new file writes it
    };
    const std::string failure = "Failed to open output file '" + typed + "'\n";
    Target targets[] = {
        {std::string(run) + " -out", std::string(versionLine) + generated,
         std::string(versionLine) + failure, 10, ""},
        {"\"$0\" -dummyCRCs 1234 2 -seed 1 -out", smallDummyOpening + smallDummyDone,
         smallDummyOpening + failure, 9, ""},
        // The JSON report, whose bytes do not hold the moment of the run as the JUnit one's.
        {"\"$0\" " + verifyArgs + " -json", verified.out, verified.out + failure, 10, ""},
    };
    for (Target& t : targets) {
        ToolResult reference = RunScript(t.command + " reference", dir_.Path());
        ASSERT_EQ(reference.out, t.opened);
        t.written = ReadFile(dir_.File("reference"));
        std::remove(dir_.File("reference").c_str());
    }
    struct Case {
        const char* what;
        bool fifo;
        uid_t owner;
        uid_t folderOwner;
        mode_t folderMode;
        bool refused;
    };
    const Case cases[] = {
        {"another user's FIFO in a sticky folder everyone may write to", true, other, 0, 01777,
         true},
        {"another user's file there", false, other, 0, 01777, true},
        {"another user's FIFO in a sticky folder the group may write to", true, other, 0, 01770,
         true},
        {"another user's file there", false, other, 0, 01770, true},
        {"the user's own FIFO", true, 0, 0, 01777, false},
        {"the user's own file", false, 0, 0, 01777, false},
        {"the folder owner's FIFO", true, other, other, 01777, false},
        {"the folder owner's file", false, other, other, 01777, false},
        {"another user's file in a shared folder without the sticky bit", false, other, 0, 0777,
         false},
        {"another user's FIFO in a sticky folder only its owner writes to", true, other, 0, 01755,
         false},
    };
    for (const Case& c : cases) {
        for (const Target& t : targets) {
            SCOPED_TRACE(std::string(c.what) + ": " + t.command);
            std::remove(planted.c_str());
            ASSERT_EQ(chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
            ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
            int reader = -1;
            if (c.fifo) {
                ASSERT_EQ(mkfifo(planted.c_str(), 0666), 0);
                // The planter reading, so that a run that writes into the FIFO does not wait.
                reader = open(planted.c_str(), O_RDONLY | O_NONBLOCK);
                ASSERT_GE(reader, 0);
            } else {
                WriteFile(planted, oldOutput);
            }
            ASSERT_EQ(chown(planted.c_str(), c.owner, c.owner), 0);
            ASSERT_EQ(chmod(planted.c_str(), 0666), 0);
            struct stat before {};
            ASSERT_EQ(lstat(planted.c_str(), &before), 0);

            ToolResult result =
                RunScript(t.command + " " + typed + "; echo status $?", dir_.Path());
            std::string received;
            if (c.fifo) {
                char buffer[4096];
                ssize_t got = 0;
                while ((got = read(reader, buffer, sizeof buffer)) > 0) {
                    received.append(buffer, static_cast<std::size_t>(got));
                }
                close(reader);
            }
            struct stat after {};
            ASSERT_EQ(lstat(planted.c_str(), &after), 0);
            if (c.refused) {
                EXPECT_EQ(result.out, t.refused + "status " + std::to_string(t.status) + "\n");
                EXPECT_EQ(received, "");
                EXPECT_EQ(after.st_ino, before.st_ino) << "the planted file was replaced";
                if (!c.fifo) {
                    EXPECT_EQ(ReadFile(planted), oldOutput);
                }
            } else {
                EXPECT_EQ(result.out, t.opened + "status 0\n");
                EXPECT_EQ(c.fifo ? received : ReadFile(planted), t.written);
            }
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(ListDir(shared), Names{"planted"});
        }
    }
}

// On Linux the temporary file is unnamed until it is complete, and named just before the
// rename: between the two the tool makes no system call but those that block and unblock
// signals, so that kill -9 has next to no moment in which it could leave the named file.
// Counted with strace, in a generation run and a dummy run.
TEST_F(OutputSafety, NamingAndRenameOfTheTemporaryFileStandSideBySide) {
    const char* strace = "/usr/bin/strace";
    if (const std::string why = WhyStraceCannotTrace(strace); !why.empty()) {
        GTEST_SKIP() << "counting the system calls needs strace: " << why;
    }
    ScratchDir traces;
    const std::string trace = traces.File("trace");
    const std::vector<std::vector<std::string>> runs = {
        {"-elf", "game.elf", "-funcs", "funcs.txt", "-version", "version.txt", "-sku", "3", "-sym",
         "game.sym", "-out", "out.txt"},
        {"-dummyCRCs", "1234", "2000", "-seed", "1", "-out", "dummy.json"},
    };
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args.back());
        std::vector<std::string> command = StraceCommand(strace, trace, {ToolBinary()});
        command.insert(command.end(), args.begin(), args.end());
        ASSERT_EQ(RunCommand(command, dir_.Path()).status, 0);
        // Each line: the process number, the call's name and its arguments.
        std::vector<std::string> between;
        bool named = false;
        bool renamed = false;
        std::istringstream lines(ReadFile(trace));
        for (std::string line; std::getline(lines, line) && !renamed;) {
            const std::size_t start = line.find_first_not_of("0123456789 ");
            const std::size_t open = line.find('(', start);
            if (start == std::string::npos || open == std::string::npos) {
                continue;
            }
            const std::string call = line.substr(start, open - start);
            if (call == "linkat" && line.find(temporaryPrefix) != std::string::npos &&
                line.find(") = 0") != std::string::npos) {
                named = true;
                between.clear();
            } else if (named && call.rfind("rename", 0) == 0) {
                renamed = true;
            } else if (named) {
                between.push_back(call);
            }
        }
        if (!named) {
            GTEST_SKIP() << "the scratch folder's file system makes no unnamed files";
        }
        EXPECT_TRUE(renamed);
        for (const std::string& call : between) {
            EXPECT_EQ(call, "rt_sigprocmask");
        }
    }
    Names names = InputNamesAnd("dummy.json");
    names.push_back("out.txt");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(ListDir(dir_.Path()), names);
}

// A signal that would end the tool, arriving as the unnamed temporary file is given its
// name, waits until the file has replaced the target: naming and rename happen under one
// hold that blocks every signal, 32 and 33 too, which the C library's full signal set
// leaves out. strace sends the signal as the tool enters the call that names the file;
// the run then ends by it, with the new records in place and nothing beside them.
TEST_F(OutputSafety, SignalAsTheTemporaryFileIsNamedWaitsForTheRename) {
    const char* strace = "/usr/bin/strace";
    if (const std::string why = WhyStraceCannotTrace(strace); !why.empty()) {
        GTEST_SKIP() << "sending a signal at a system call needs strace: " << why;
    }
    const std::vector<std::string> args = {"-dummyCRCs", "1234", "2000",      "-seed",
                                           "1",          "-out", "dummy.json"};
    std::vector<std::string> reference = {ToolBinary()};
    reference.insert(reference.end(), args.begin(), args.end());
    ASSERT_EQ(RunCommand(reference, dir_.Path()).status, 0);
    const std::string records = ReadFile(dir_.File("dummy.json"));
    ScratchDir traces;
    const std::string trace = traces.File("trace");
    struct Signal {
        const char* name;
        int number;
        bool keptByTheCLibrary;
    };
    const Signal signals[] = {{"TERM", SIGTERM, false}, {"32", 32, true}, {"33", 33, true}};
    for (const Signal& signal : signals) {
        if (signal.keptByTheCLibrary && emulatedTool) {
            continue;
        }
        SCOPED_TRACE(signal.name);
        WriteFile(dir_.File("dummy.json"), oldOutput);
        std::vector<std::string> command = StraceCommand(
            strace, trace,
            {"-e", "trace=linkat", "-e",
             "inject=linkat:signal=" + std::to_string(signal.number) + ":when=1", ToolBinary()});
        command.insert(command.end(), args.begin(), args.end());
        // Every signal at its default action, as from a terminal: an ignored one would
        // stay ignored in the tool.
        ToolResult result = RunCommandWithDefaultSignals(command, dir_.Path());
        if (ReadFile(trace).find(temporaryPrefix) == std::string::npos) {
            GTEST_SKIP() << "the scratch folder's file system makes no unnamed files";
        }
        // What the tool printed was still in its buffer for the pipe.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 128 + signal.number);
        EXPECT_TRUE(ReadFile(dir_.File("dummy.json")) == records);
        EXPECT_EQ(ListDir(dir_.Path()), InputNamesAnd("dummy.json"));
    }
    if (emulatedTool) {
        GTEST_SKIP() << "signals 32 and 33 do not reach a tool under a user-mode emulator, "
                        "whose own C library keeps them";
    }
}

// The modes whose result is what they print end with 14 when it could not be printed: a
// failed write to standard output, or one closed at start. The runs whose result is their
// output file keep their statuses.
TEST_F(OutputSafety, PrintedResultThatCannotBePrintedEndsWith14) {
    ASSERT_EQ(Run({"-sym", "game.sym"}).status, 0);  // out.txt for -decode and -verify
    const std::string verify =
        "\"$0\" -verify out.txt -elf game.elf -version version.txt -sku 3 -sym game.sym";
    struct Case {
        std::string command;
        int status;  // with a working standard output
    };
    const Case cases[] = {
        {"\"$0\" -crc game.elf", 0},
        {"\"$0\" -crc missing", 5},
        {"\"$0\" -customcheck 1 2 512 0x1000 20 0x1234 -1", 0},
        {"\"$0\" -customcheck 256 2 512 0x1000 20 0x1234 -1", 1},
        {"\"$0\" -decode out.txt", 0},
        {verify, 0},
        {"\"$0\" --help", 0},
        {"\"$0\" --version", 0},
        {"\"$0\" --generate complete-bash", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ToolResult working = RunScript(c.command + " > /dev/null; echo status $?", dir_.Path());
        EXPECT_EQ(working.out, "status " + std::to_string(c.status) + "\n");
        for (const char* failing : {" > /dev/full", " >&-"}) {
            ToolResult result =
                RunScript(c.command + failing + "; echo status $? >&2", dir_.Path());
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "status 14\n") << failing;
        }
    }
    for (const char* command : {"\"$0\" -dummyCRCs 1 20 -out d.json > /dev/full",
                                "\"$0\" -dummyCRCs 1 20 -out d.json >&-"}) {
        SCOPED_TRACE(command);
        ToolResult result = RunScript(std::string(command) + "; echo status $? >&2", dir_.Path());
        EXPECT_EQ(result.err, "status 0\n");
    }
    ToolResult generation =
        RunScript(std::string(run) + " -out out.txt > /dev/full; echo $? >&2", dir_.Path());
    EXPECT_EQ(generation.err, "0\n");
    EXPECT_EQ(Output(), ExpectedRecords());
}

}  // namespace
}  // namespace quorvex::testing

#endif
