// The input abstraction: a file on disk and the same bytes in memory answer every
// positioned read alike, inputs without a size are read in order, and folders are refused.
#include "platform/InputFile.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/ToolRunner.h"

namespace quorvex::testing {
namespace {

TEST(InputFile, FileAndMemoryAnswerEveryPositionedReadAlike) {
    const std::string bytes = "0123456789abcdef";
    ScratchDir scratch;
    WriteFile(scratch.File("in.bin"), bytes);
    InputFile onDisk;
    ASSERT_TRUE(OpenInputFile(scratch.File("in.bin").c_str(), onDisk));
    InputFile inMemory = InputFromBytes(bytes.data(), bytes.size());

    struct Case {
        std::uint64_t position;
        std::size_t count;
        bool holds;
    };
    const Case cases[] = {
        {0, 16, true},  {15, 1, true},  {16, 0, true},          {16, 1, false},
        {17, 0, false}, {10, 7, false}, {UINT64_MAX, 1, false}, {1, SIZE_MAX, false},
    };
    for (const InputFile* input : {&onDisk, &inMemory}) {
        EXPECT_TRUE(input->seekable);
        EXPECT_EQ(input->size, 16u);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.position) + "+" + std::to_string(c.count));
            EXPECT_EQ(InputHoldsRange(*input, c.position, c.count), c.holds);
            // Room for the bytes asked for, except for the count no buffer could hold.
            std::vector<char> into(c.count <= bytes.size() ? c.count + 1 : 1);
            EXPECT_EQ(ReadInputAt(*input, c.position, into.data(), c.count), c.holds);
            if (c.holds) {
                EXPECT_EQ(std::string(into.data(), c.count), bytes.substr(c.position, c.count));
            }
        }
    }
    // Positioned reads leave the reading in order where it was.
    for (InputFile* input : {&onDisk, &inMemory}) {
        char head[10];
        bool failed = false;
        ASSERT_EQ(ReadInputNext(*input, head, 10, failed), 10u);
        ASSERT_EQ(ReadInputNext(*input, head, 10, failed), 6u);
        EXPECT_FALSE(failed);
        EXPECT_EQ(std::string(head, 6), "abcdef");
        EXPECT_EQ(input->consumed, 16u);
    }
}

#ifndef _WIN32
// FIFOs are POSIX files; Windows pipes have no name in the file system to open.
TEST(InputFile, FifoIsReadInOrderAndHasNoPositions) {
    ScratchDir scratch;
    const std::string fifo = scratch.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // More than a pipe holds, so that the reader must wait for the writer to refill it.
    const std::string bytes(300000, 'x');
    std::thread writer([&] { WriteFile(fifo, bytes); });
    InputFile input;
    ASSERT_TRUE(OpenInputFile(fifo.c_str(), input));
    EXPECT_FALSE(input.seekable);
    char one = 0;
    EXPECT_FALSE(ReadInputAt(input, 0, &one, 1));
    EXPECT_FALSE(InputHoldsRange(input, 0, 0));
    std::string got(bytes.size() + 10, '\0');
    bool failed = false;
    EXPECT_EQ(ReadInputNext(input, got.data(), got.size(), failed), bytes.size());
    EXPECT_FALSE(failed);
    writer.join();
}
#endif

TEST(InputFile, FolderAndMissingFileAreRefused) {
    ScratchDir scratch;
    for (const std::string& path : {scratch.Path(), scratch.File("missing"), std::string()}) {
        InputFile input;
        EXPECT_FALSE(OpenInputFile(path.c_str(), input)) << path;
        EXPECT_FALSE(input.IsOpen());
    }
}

}  // namespace
}  // namespace quorvex::testing
