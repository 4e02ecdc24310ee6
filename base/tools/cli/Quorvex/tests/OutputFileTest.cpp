/*
 * These tests check that an output file reaches its target whole, by commit, or leaves what was
 * there alone, and that a spool returns what was written to it. Most of the OutputFile tests write
 * through a helper, either in this process or in a forked child, and get back whether the open and
 * the commit succeeded and what was printed. They then inspect the scratch folder itself: bytes,
 * mode bits, file type and the exact list of names, so that a leftover temporary file fails the
 * test. The tests that need POSIX modes, links, pipes or devices are compiled out on Windows.
 */
#include "records/RecordsOutput.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/TestText.h"
#include "fixtures/ToolRunner.h"

namespace quorvex {
namespace {

using testing::ListDir;
using testing::MakeFolder;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

using Names = std::vector<std::string>;

// The old text is 25 bytes and the new one 17, so writing over the old file without truncating it
// would leave an 8-byte tail that the comparisons catch.
const std::string oldBytes = "[1,2,3,4,5],[6,7,8,9,10],";
const std::string newBytes = "[11,12,13,14,15],";

#ifndef _WIN32
// Follows links, as stat does. The mask drops the file type and keeps the permission, set-id and
// sticky bits. If stat fails, the test is marked failed and the zeroed info gives 0.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}
#endif

// Starts as a failure, and committed can become true only after opened did. Opened without
// committed therefore means that the write or the commit failed, not the open.
struct Outcome {
    bool opened = false;
    bool committed = false;
    std::string out;
};

// Opens path, writes bytes and commits, capturing what is printed.
Outcome WriteWhole(const std::string& path, const std::string& bytes) {
    Outcome outcome;
    ::testing::internal::CaptureStdout();
    {
        // The inner scope destroys output before the capture ends, so its cleanup is done, and
        // anything printed meanwhile is captured, before the caller looks at the folder.
        OutputFile output;
        outcome.opened = testing::SucceedsOrPrints(OpenOutput(output, path.c_str()));
        if (outcome.opened) {
            // The count is not checked here: a short write has to be reported by the commit, which
            // is what the callers test.
            std::fwrite(bytes.data(), 1, bytes.size(), output.Stream());
            outcome.committed = testing::SucceedsOrPrints(CommitOutput(output));
        }
    }
    outcome.out = ::testing::internal::GetCapturedStdout();
    return outcome;
}

#ifndef _WIN32
// Runs WriteWhole in a child process, so that file permissions bind even when the tests
// run as root (the child then becomes an unprivileged user, who also cannot replace a
// device by mistake) and so that a file size limit stays in the child. folder, when
// given, is opened to that user.
Outcome WriteWholeInChild(const ScratchDir* folder, const std::string& path,
                          const std::string& bytes, rlim_t fileSizeLimit = RLIM_INFINITY) {
    // Done before the fork, while this process still owns the folder. The child may run as another
    // user, who needs write permission here to create and rename files.
    if (folder != nullptr) {
        chmod(folder->Path().c_str(), 0777);
    }
    Outcome outcome;
    ::testing::internal::CaptureStdout();
    // Empties the stdio buffers before the fork. Text still pending would be copied into the child
    // and printed twice, once by each process.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        bool ready = true;
        if (geteuid() == 0) {
            // The order matters: after setuid the process no longer has the privilege to change
            // its groups. Any step that fails leaves ready false, and nothing is written.
            ready = setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
        }
        if (fileSizeLimit != RLIM_INFINITY) {
            // By default SIGXFSZ kills a process that exceeds its file size limit. When it is
            // ignored, the write fails with an error instead, which the output code can report.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{fileSizeLimit, fileSizeLimit};
            ready = ready && setrlimit(RLIMIT_FSIZE, &limit) == 0;
        }
        // The two result bits give 0 to 3, so 8 cannot be confused with an outcome and marks a
        // child whose setup failed.
        int result = 8;
        if (ready) {
            Outcome inner;
            {
                // _exit runs no destructors, so this scope has to end first for output to clean up
                // after itself.
                OutputFile output;
                inner.opened = testing::SucceedsOrPrints(OpenOutput(output, path.c_str()));
                if (inner.opened) {
                    std::fwrite(bytes.data(), 1, bytes.size(), output.Stream());
                    inner.committed = testing::SucceedsOrPrints(CommitOutput(output));
                }
            }
            // Packs the outcome into the exit status: 3 is opened and committed, 1 is opened but
            // not committed, 0 is refused at the open.
            result = (inner.opened ? 1 : 0) | (inner.committed ? 2 : 0);
        }
        // _exit does not flush stdio, so without this line the captured messages would be lost. A
        // plain exit would also run the exit handlers inherited from the test program.
        std::fflush(nullptr);
        _exit(result);
    }
    int status = 0;
    // The child prints into the same redirected standard output, so the capture is read only after
    // it has ended.
    waitpid(child, &status, 0);
    outcome.out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(WIFEXITED(status));
    // A child ended by a signal has no exit status and is treated as a failed setup. As 8 has
    // neither result bit, both flags stay false.
    int result = WIFEXITED(status) ? WEXITSTATUS(status) : 8;
    EXPECT_NE(result, 8) << "the child could not drop its privileges or set its limit";
    outcome.opened = (result & 1) != 0;
    outcome.committed = (result & 2) != 0;
    return outcome;
}
#endif

#ifndef _WIN32
// A replacement is a new file, so its mode must be copied from the old one. With the common umask
// 022 a fresh file would get 0644, which is none of the modes tried here.
TEST(OutputFile, ReplacementKeepsThePermissionBits) {
    for (mode_t mode : {0600, 0640, 0604, 0751}) {
        SCOPED_TRACE(mode);
        ScratchDir dir;
        std::string path = dir.File("out.json");
        WriteFile(path, oldBytes);
        chmod(path.c_str(), mode);

        Outcome outcome = WriteWhole(path, newBytes);

        EXPECT_TRUE(outcome.opened);
        EXPECT_TRUE(outcome.committed);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(ReadFile(path), newBytes);
        EXPECT_EQ(ModeOf(path), mode);
        EXPECT_EQ(ListDir(dir.Path()), Names{"out.json"});
    }
}
#endif

#ifndef _WIN32
TEST(OutputFile, NewFileGetsTheModeFopenWouldGiveIt) {
    for (mode_t mask : {022, 077, 002}) {
        SCOPED_TRACE(mask);
        ScratchDir dir;
        std::string path = dir.File("out.json");
        // The umask belongs to the whole process, so it is put back right after the write. Mask
        // 022 gives 0644, 077 gives 0600 and 002 gives 0664.
        mode_t previous = umask(mask);
        Outcome outcome = WriteWhole(path, newBytes);
        umask(previous);

        EXPECT_TRUE(outcome.committed);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(ReadFile(path), newBytes);
        EXPECT_EQ(ModeOf(path), 0666 & ~mask);
        EXPECT_EQ(ListDir(dir.Path()), Names{"out.json"});
    }
}
#endif

TEST(OutputFile, TargetKeepsItsBytesUntilCommitAndForeverWithoutIt) {
    ScratchDir dir;
    std::string path = dir.File("out.json");
    WriteFile(path, oldBytes);
    ::testing::internal::CaptureStdout();
    {
        OutputFile output;
        ASSERT_TRUE(output.Open(path.c_str()));
        std::fputs(newBytes.c_str(), output.Stream());
        // Pushes the bytes out of the stream's buffer. Without this, the target could look
        // unchanged merely because nothing had been written yet.
        std::fflush(output.Stream());
        EXPECT_EQ(ReadFile(path), oldBytes);
        // The output goes to a temporary file: unnamed where the file system allows it,
        // otherwise a hidden one beside the target.
        Names names = ListDir(dir.Path());
        ASSERT_LE(names.size(), 2u);
        if (names.size() == 2) {
            // Relies on ListDir giving sorted names: '.' comes before 'o', so a hidden file is
            // listed ahead of out.json.
            EXPECT_EQ(names[0].rfind(".quorvex-out-", 0), 0u) << names[0];
        }
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ReadFile(path), oldBytes);
    EXPECT_EQ(ListDir(dir.Path()), Names{"out.json"});
}

TEST(OutputFile, RefusesWhatFopenRefusesBeforeWritingAnything) {
    ScratchDir dir;
    MakeFolder(dir.File("folder"));
    WriteFile(dir.File("folder/inside"), oldBytes);
    WriteFile(dir.File("plain"), oldBytes);
    const std::string paths[] = {
        dir.File("folder"), dir.File("folder/"), dir.File("missing/out.json"),
        dir.File("plain/out.json"),  // a file used as a folder
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        Outcome outcome = WriteWhole(path, newBytes);

        EXPECT_FALSE(outcome.opened);
        // The message quotes the path exactly as it was given, a trailing slash included.
        EXPECT_EQ(outcome.out, "Failed to open output file '" + path + "'\n");
        EXPECT_EQ(ListDir(dir.Path()), (Names{"folder", "plain"}));
        EXPECT_EQ(ListDir(dir.File("folder")), Names{"inside"});
        EXPECT_EQ(ReadFile(dir.File("plain")), oldBytes);
    }
}

#ifndef _WIN32
// A rename needs write permission on the folder, not on the file it replaces, so the target's own
// mode has to be checked separately. The child is needed because root passes permission checks.
TEST(OutputFile, ReadOnlyTargetIsNotReplacedEvenInAWritableFolder) {
    ScratchDir dir;
    std::string path = dir.File("out.json");
    WriteFile(path, oldBytes);
    chmod(path.c_str(), 0444);

    Outcome outcome = WriteWholeInChild(&dir, path, newBytes);

    EXPECT_FALSE(outcome.opened);
    EXPECT_EQ(outcome.out, "Failed to open output file '" + path + "'\n");
    EXPECT_EQ(ReadFile(path), oldBytes);
    EXPECT_EQ(ModeOf(path), 0444u);
    EXPECT_EQ(ListDir(dir.Path()), Names{"out.json"});
}
#endif

#ifndef _WIN32
// Replaced atomically or not at all: a file the user may write in a folder where no
// temporary file can be made is refused, not written in place, where a failure or a kill
// would leave it damaged.
TEST(OutputFile, WritableTargetInAReadOnlyFolderIsRefusedAndKept) {
    ScratchDir outer;
    std::string folder = outer.File("ro");
    mkdir(folder.c_str(), 0777);
    std::string target = folder + "/out.json";
    WriteFile(target, oldBytes);
    // The target itself is writable by everyone, so the refusal can come only from the folder.
    chmod(target.c_str(), 0666);
    chmod(folder.c_str(), 0555);  // no temporary file can be made beside the target

    // Passes outer, not folder: the helper sets the folder it is given to 0777, which would undo
    // the 0555 above.
    Outcome outcome = WriteWholeInChild(&outer, target, newBytes);

    EXPECT_FALSE(outcome.opened);
    EXPECT_EQ(outcome.out, "Failed to open output file '" + target + "'\n");
    EXPECT_EQ(ReadFile(target), oldBytes);
    EXPECT_EQ(ModeOf(target), 0666u);
    EXPECT_EQ(ListDir(folder), Names{"out.json"});
}
#endif

#ifndef _WIN32
TEST(OutputFile, FailedWriteLeavesTheOldFileByteForByte) {
    ScratchDir dir;
    std::string path = dir.File("out.json");
    WriteFile(path, oldBytes);
    // Lets the child's user write to the old file, so that the open succeeds and the size limit is
    // what fails.
    chmod(path.c_str(), 0666);

    // 65536 bytes against a limit of 4096: creating the empty temporary file is allowed, and the
    // failure comes once the data is written out.
    Outcome outcome = WriteWholeInChild(&dir, path, std::string(64 * 1024, '['), 4096);

    EXPECT_TRUE(outcome.opened);
    EXPECT_FALSE(outcome.committed);
    EXPECT_EQ(outcome.out, "Failed to write output file '" + path + "'\n");
    EXPECT_EQ(ReadFile(path), oldBytes);
    EXPECT_EQ(ListDir(dir.Path()), Names{"out.json"});
}
#endif

TEST(OutputFile, FailedRenameRemovesTheTemporaryFile) {
    ScratchDir dir;
    std::string path = dir.File("out.json");
    ::testing::internal::CaptureStdout();
    // Starts as true, so the check below passes only if the commit really returned failure.
    bool committed = true;
    {
        OutputFile output;
        // The open must come before the folder is made, as a folder at the target would be refused
        // here already.
        ASSERT_TRUE(output.Open(path.c_str()));
        std::fputs(newBytes.c_str(), output.Stream());
        // Something else puts a folder with contents where the file is to go.
        MakeFolder(path);
        WriteFile(path + "/keep", oldBytes);
        committed = testing::SucceedsOrPrints(CommitOutput(output));
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Failed to write output file '" + path + "'\n");
    EXPECT_FALSE(committed);
    EXPECT_EQ(ListDir(dir.Path()), Names{"out.json"});
    EXPECT_EQ(ReadFile(path + "/keep"), oldBytes);
}

#ifndef _WIN32
TEST(OutputFile, SymbolicLinkStaysAndItsFileIsReplaced) {
    ScratchDir dir;
    mkdir(dir.File("real").c_str(), 0755);
    std::string target = dir.File("real/out.json");
    WriteFile(target, oldBytes);
    chmod(target.c_str(), 0640);
    std::string link = dir.File("link.json");
    // A relative link is resolved from the folder that holds it, not from the working folder, so
    // this one leads to the target wherever the tests run.
    ASSERT_EQ(symlink("real/out.json", link.c_str()), 0);

    Outcome outcome = WriteWhole(link, newBytes);

    EXPECT_TRUE(outcome.committed);
    EXPECT_EQ(outcome.out, "");
    struct stat info {};
    // lstat describes the link itself, where stat would follow it and report the regular file
    // behind it.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadFile(target), newBytes);
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_EQ(ListDir(dir.Path()), (Names{"link.json", "real"}));
    EXPECT_EQ(ListDir(dir.File("real")), Names{"out.json"});
}
#endif

#ifndef _WIN32
TEST(OutputFile, PipeIsWrittenDirectly) {
    ScratchDir dir;
    std::string path = dir.File("pipe");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for writing waits for a reader, and the other way round, so the two ends need
    // separate threads. The reader sees the end of the data when the writer closes its stream.
    std::thread reader([&] {
        std::FILE* stream = std::fopen(path.c_str(), "rb");
        if (stream != nullptr) {
            for (int c; (c = std::fgetc(stream)) != EOF;) {
                received += static_cast<char>(c);
            }
            std::fclose(stream);
        }
    });
    Outcome outcome = WriteWhole(path, newBytes);
    // Joining first makes received complete and free to read from this thread.
    reader.join();

    EXPECT_TRUE(outcome.committed);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(received, newBytes);
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(ListDir(dir.Path()), Names{"pipe"});
}
#endif

#ifndef _WIN32
TEST(OutputFile, DeviceIsWrittenDirectlyAndItsErrorsReported) {
    Outcome sink = WriteWholeInChild(nullptr, "/dev/null", newBytes);
    EXPECT_TRUE(sink.committed);
    EXPECT_EQ(sink.out, "");

    // /dev/full opens normally and fails writes for lack of space. The 17 bytes may just sit in
    // the stream's buffer, so the error has to surface at the commit.
    Outcome full = WriteWholeInChild(nullptr, "/dev/full", newBytes);
    EXPECT_TRUE(full.opened);
    EXPECT_FALSE(full.committed);
    EXPECT_EQ(full.out, "Failed to write output file '/dev/full'\n");

    // Still character devices: a commit that renamed a temporary file over them would have left
    // regular files.
    for (const char* device : {"/dev/null", "/dev/full"}) {
        struct stat info {};
        ASSERT_EQ(stat(device, &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode)) << device;
    }
}
#endif

// A spool gives back every byte written to it, in order, once: across the stream's buffer
// and the pieces it is copied in, after output already written, and with nothing when
// nothing was written. One that was never made, or was copied already, copies nothing.
TEST(SpoolFile, CopiesEveryByteOnceAfterWhatTheOutputHolds) {
    std::string bytes;
    // The text starts 0, 7919, 15838, 23757 with varying separators, so a lost, repeated or
    // swapped piece changes it. Its length passes two stream buffers without ending on a boundary.
    for (std::size_t index = 0; bytes.size() < streamBufferSize * 2 + 12345; ++index) {
        bytes += std::to_string(index * 7919) + (index % 3 == 0 ? "\n" : ",");
    }
    // Nothing, a single byte, one byte either side of 65536 and that size itself, then the full
    // text.
    const std::size_t sizes[] = {0, 1, (1 << 16) - 1, 1 << 16, (1 << 16) + 1, bytes.size()};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        ScratchDir dir;
        SpoolFile spool;
        ASSERT_TRUE(spool.Open());
        // Written in uneven pieces, as a report's cases are.
        for (std::size_t at = 0; at < size;) {
            // The piece grows with the position: 1 byte at 0, 2 at 1, 4 at 3, and never more than
            // 4093. The minimum cuts the last piece to what remains.
            const std::size_t piece = std::min<std::size_t>(size - at, 1 + at % 4093);
            ASSERT_EQ(std::fwrite(bytes.data() + at, 1, piece, spool.Stream()), piece);
            at += piece;
        }
        OutputFile output;
        ASSERT_TRUE(output.Open(dir.File("out").c_str()));
        std::fputs("head|", output.Stream());
        EXPECT_TRUE(spool.CopyTo(output.Stream()));
        std::fputs("|tail", output.Stream());
        // The second copy must fail and add nothing, so the file has to end right after the tail.
        EXPECT_FALSE(spool.CopyTo(output.Stream()));
        ASSERT_TRUE(output.Commit());
        // Compared inside EXPECT_TRUE so that a mismatch does not print both long texts.
        EXPECT_TRUE(ReadFile(dir.File("out")) == "head|" + bytes.substr(0, size) + "|tail");
    }
    SpoolFile never;
    EXPECT_FALSE(never.CopyTo(stdout));
    EXPECT_FALSE(never.Rewind());
}

// Read back from its start, a spool gives what was written, to the last byte.
TEST(SpoolFile, ReadsBackWhatWasWritten) {
    std::string bytes;
    for (std::size_t index = 0; bytes.size() < streamBufferSize + 777; ++index) {
        bytes += std::to_string(index) + ";";
    }
    SpoolFile spool;
    ASSERT_TRUE(spool.Open());
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), spool.Stream()), bytes.size());
    // C requires a repositioning or a flush between writing to a stream and reading from it,
    // besides the need to return to the start.
    ASSERT_TRUE(spool.Rewind());
    // One byte more than was written, so that a spool returning extra data gives a larger count
    // than expected.
    std::string read(bytes.size() + 1, '\0');
    EXPECT_EQ(std::fread(read.data(), 1, read.size(), spool.Stream()), bytes.size());
    read.resize(bytes.size());
    EXPECT_TRUE(read == bytes);
    spool.Close();
    // Once closed, a spool refuses to rewind, like one that was never opened.
    EXPECT_FALSE(spool.Rewind());
}

}  // namespace
}  // namespace quorvex
