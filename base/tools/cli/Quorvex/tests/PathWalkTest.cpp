// The output path's descriptor walk, in scratch folder trees: where each path leads, or
// how it fails, compared with the files the tree holds. Nothing here needs root. POSIX
// only, as the walk is.
#ifndef _WIN32

#include "platform/PathWalk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "fixtures/ToolRunner.h"

namespace quorvex::native {
namespace {

using testing::MakeFolder;
using testing::ScratchDir;
using testing::WriteFile;

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

struct stat InfoOfDescriptor(int fd) {
    struct stat info {};
    EXPECT_EQ(fstat(fd, &info), 0);
    return info;
}

struct stat InfoOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

void Link(const std::string& text, const std::string& path) {
    ASSERT_EQ(symlink(text.c_str(), path.c_str()), 0) << path;
}

// A walk from the working folder (or the root) run the way the tool runs it, with the
// folder it leaves open closed afterwards.
class Walk {
  public:
    explicit Walk(const std::string& path) {
        ok = WalkPath(path, walked);
        error = errno;
    }
    ~Walk() {
        if (walked.folder >= 0) {
            close(walked.folder);
        }
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    WalkedPath walked;
    bool ok = false;
    int error = 0;
};

// The tree every case walks in:
//   f, g                       files
//   sub/ sub/g sub/inner/      a folder, a file and a folder in it
//   toF -> f, absF -> /.../f, toSub -> sub, toInner -> sub/inner, dangling -> nothing
//   slashF -> f/, dotF -> f/., slashSub -> sub/, slashNothing -> nothing/, up -> ..
//   loopA -> loopB -> loopA, self -> self
//   c0 -> c1 -> ... -> c39 -> f (40 links), d0 -> ... -> d40 -> f (41 links)
class PathWalk : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(dir_.File("f"), "f");
        WriteFile(dir_.File("g"), "g");
        MakeFolder(dir_.File("sub"));
        MakeFolder(dir_.File("sub/inner"));
        WriteFile(dir_.File("sub/g"), "sub/g");
        Link("f", dir_.File("toF"));
        Link(dir_.File("f"), dir_.File("absF"));
        Link("sub", dir_.File("toSub"));
        Link("sub/inner", dir_.File("toInner"));
        Link("nothing", dir_.File("dangling"));
        Link("f/", dir_.File("slashF"));
        Link("f/.", dir_.File("dotF"));
        Link("sub/", dir_.File("slashSub"));
        Link("nothing/", dir_.File("slashNothing"));
        Link("..", dir_.File("up"));
        Link("loopB", dir_.File("loopA"));
        Link("loopA", dir_.File("loopB"));
        Link("self", dir_.File("self"));
        for (int i = 0; i < maxLinks; ++i) {
            Link(i + 1 < maxLinks ? "c" + std::to_string(i + 1) : "f",
                 dir_.File("c" + std::to_string(i)));
        }
        for (int i = 0; i <= maxLinks; ++i) {
            Link(i < maxLinks ? "d" + std::to_string(i + 1) : "f",
                 dir_.File("d" + std::to_string(i)));
        }
        previous_ = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(previous_, 0);
        ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(fchdir(previous_), 0);
        close(previous_);
    }

    ScratchDir dir_;
    int previous_ = -1;
};

// Paths that lead to a file or to a name still free: the folder held must be the one
// that holds it, and the file the one the tree has there.
TEST_F(PathWalk, LeadsWhereTheKernelLeads) {
    struct Case {
        const char* path;
        const char* folder;  // in the scratch folder; "" is the scratch folder itself
        const char* name;
        bool exists;
    };
    const Case cases[] = {
        {"f", "", "f", true},
        {"./f", "", "f", true},
        {"sub//g", "sub", "g", true},
        {"toF", "", "f", true},
        {"absF", "", "f", true},
        {"toSub/g", "sub", "g", true},
        {"sub/inner/../g", "sub", "g", true},
        // ".." after a link is the parent of where the link led, not a step back in the
        // text: toInner/.. is sub, whose g differs from the g beside toInner.
        {"toInner/../g", "sub", "g", true},
        {"sub/inner/../../g", "", "g", true},
        {"slashSub/g", "sub", "g", true},
        {"sub", "", "sub", true},
        {"c0", "", "f", true},
        {"new", "", "new", false},
        {"toSub/new", "sub", "new", false},
        {"dangling", "", "nothing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Walk walk(c.path);
        ASSERT_TRUE(walk.ok) << std::strerror(walk.error);
        const std::string folder = *c.folder == '\0' ? dir_.Path() : dir_.File(c.folder);
        EXPECT_TRUE(SameFile(InfoOfDescriptor(walk.walked.folder), InfoOf(folder)));
        EXPECT_EQ(walk.walked.name, c.name);
        if (c.exists) {
            EXPECT_EQ(walk.walked.kind, WalkedPath::Existing);
            EXPECT_TRUE(SameFile(walk.walked.info, InfoOf(folder + "/" + c.name)));
        } else {
            EXPECT_EQ(walk.walked.kind, WalkedPath::Missing);
        }
    }
}

// Paths the kernel refuses to open for writing, and the links the walk refuses as the
// kernel does: the walk's reason is the one open(O_WRONLY) gives, and the kernel refuses
// to create the file there too.
TEST_F(PathWalk, FailsWhereTheKernelFails) {
    struct Case {
        const char* path;
        int error;
    };
    const Case cases[] = {
        {"f/g", ENOTDIR},    {"toF/g", ENOTDIR}, {"nothing/g", ENOENT},    {"dangling/g", ENOENT},
        {"slashF", ENOTDIR}, {"dotF", ENOTDIR},  {"slashNothing", ENOENT}, {"slashSub", EISDIR},
        {"up", EISDIR},      {"loopA", ELOOP},   {"self", ELOOP},          {"d0", ELOOP},
        {"loopA/g", ELOOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Walk walk(c.path);
        EXPECT_FALSE(walk.ok);
        EXPECT_EQ(walk.error, c.error) << std::strerror(walk.error);
        EXPECT_EQ(walk.walked.folder, -1);
        for (int flags : {O_WRONLY, O_WRONLY | O_CREAT}) {
            const int fd = open(c.path, flags | O_CLOEXEC, 0600);
            EXPECT_LT(fd, 0) << flags;
            if (fd >= 0) {
                close(fd);
            } else if (flags == O_WRONLY) {
                EXPECT_EQ(errno, c.error) << std::strerror(errno);
            }
        }
    }
}

// A working folder whose path is longer than PATH_MAX: the walk starts from it as it is,
// and never needs its path.
TEST_F(PathWalk, WorkingFolderDeeperThanPathMax) {
    const std::string part(200, 'd');
    int depth = 0;
    for (std::size_t length = dir_.Path().size(); length <= PATH_MAX + 200;
         length += part.size() + 1) {
        ASSERT_EQ(mkdir(part.c_str(), 0755), 0);
        ASSERT_EQ(chdir(part.c_str()), 0);
        ++depth;
    }
    WriteFile("here", "here");
    for (const std::string& path :
         {std::string("here"), std::string("./here"), "../" + part + "/here"}) {
        SCOPED_TRACE(path);
        Walk walk(path);
        ASSERT_TRUE(walk.ok) << std::strerror(walk.error);
        EXPECT_EQ(walk.walked.kind, WalkedPath::Existing);
        EXPECT_TRUE(SameFile(walk.walked.info, InfoOf("here")));
    }
    ASSERT_EQ(unlink("here"), 0);
    for (; depth > 0; --depth) {
        ASSERT_EQ(chdir(".."), 0);
        ASSERT_EQ(rmdir(part.c_str()), 0);
    }
}

// Entries of this process's descriptor folder, however the path reaches it, are the
// descriptors themselves; the folder is known by what it is, not by its name.
TEST_F(PathWalk, DescriptorFolderEntriesAreDescriptors) {
    struct stat own {};
    if (stat("/proc/self/fd", &own) != 0) {
        GTEST_SKIP() << "this system has no /proc/self/fd";
    }
    const int fd = open("f", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string number = std::to_string(fd);
    Link("/proc/self/fd", dir_.File("fdFolder"));
    Link("/proc/self/fd/" + number, dir_.File("fdLink"));
    const std::string paths[] = {
        "/proc/self/fd/" + number,
        "/proc/" + std::to_string(getpid()) + "/fd/" + number,
        "/proc/thread-self/fd/" + number,
        "/dev/fd/" + number,
        "fdFolder/" + number,
        "fdLink",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        Walk walk(path);
        ASSERT_TRUE(walk.ok) << std::strerror(walk.error);
        EXPECT_EQ(walk.walked.kind, WalkedPath::Descriptor);
        EXPECT_EQ(walk.walked.descriptor, fd);
        EXPECT_EQ(walk.walked.folder, -1);
    }
    close(fd);
    // A descriptor that is not open is a name like any other, which the folder does not
    // hold.
    Walk closed("/proc/self/fd/" + number);
    ASSERT_TRUE(closed.ok);
    EXPECT_EQ(closed.walked.kind, WalkedPath::Missing);
    EXPECT_TRUE(SameFile(InfoOfDescriptor(closed.walked.folder), own));
}

}  // namespace
}  // namespace quorvex::native

#endif
