// The text file loader: the bytes up to the first NUL, files that cannot be read, FIFOs
// and the count of line feeds.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/ToolRunner.h"
#include "readers/TextFile.h"

namespace quorvex {
namespace {

// Every byte of the block, the appended NUL included.
std::string BlockOf(const TextFile& file) {
    return std::string(file.Text(), file.size + 1);
}

// The text is every byte up to the first NUL, which ends it for every reader.
TEST(TextFileLoad, KeepsTheBytesBeforeTheFirstNulAndAppendsANul) {
    testing::ScratchDir dir;
    const std::string contents[] = {
        "",
        std::string("ab\0cd", 5),
        "line\r\nnext\r\n\r\n",
        std::string("one\ntwo\n\0three\n", 14),
        std::string("\xff\x80\0\x01", 4),
    };
    for (const std::string& bytes : contents) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        testing::WriteFile(dir.File("in.bin"), bytes);
        TextFile file;
        ASSERT_TRUE(LoadTextFile(dir.File("in.bin").c_str(), file));
        ASSERT_TRUE(file.IsLoaded());
        const std::string text = bytes.substr(0, bytes.find('\0'));
        EXPECT_EQ(file.size, text.size());
        EXPECT_EQ(BlockOf(file), text + '\0');
        EXPECT_EQ(file.endsAtNul, text.size() != bytes.size());
        EXPECT_EQ(file.lineFeeds,
                  static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
        TextFile fromBytes = TextFileFromBytes(bytes.data(), bytes.size());
        EXPECT_EQ(BlockOf(fromBytes), BlockOf(file));
        EXPECT_EQ(fromBytes.endsAtNul, file.endsAtNul);
        EXPECT_EQ(fromBytes.lineFeeds, file.lineFeeds);
        ReleaseTextFile(file);
        EXPECT_FALSE(file.IsLoaded());
        EXPECT_EQ(file.size, 0u);
        EXPECT_FALSE(file.endsAtNul);
    }
}

TEST(TextFileLoad, FailsOnMissingFilesAndDirectoriesLeavingTheFileAlone) {
    testing::ScratchDir dir;
    testing::WriteFile(dir.File("old.txt"), "old");
    TextFile file;
    ASSERT_TRUE(LoadTextFile(dir.File("old.txt").c_str(), file));
    for (const std::string& path : {dir.File("missing.txt"), dir.Path()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(LoadTextFile(path.c_str(), file));
        ASSERT_TRUE(file.IsLoaded());
        EXPECT_EQ(BlockOf(file), std::string("old", 4));
    }
}

// A FIFO has no size to ask for; it must read to its end or its first NUL, whatever its
// length, and give the same block as a regular file with the same bytes. The lengths and
// the places of the NUL straddle the size of the first block the loader tries and of the
// pieces it reads after it.
#ifndef _WIN32
TEST(TextFileLoad, ReadsAFifoToItsEndOrFirstNul) {
    testing::ScratchDir dir;
    auto previous = std::signal(SIGPIPE, SIG_IGN);
    struct Case {
        std::size_t length;
        std::size_t nulAt;  // length for none
    };
    const std::size_t piece = std::size_t{256} << 10;
    const Case cases[] = {{0, 0},           {65535, 65535},         {65536, 65536},
                          {200003, 200003}, {200003, 65536},        {200003, 65537},
                          {200003, 0},      {piece + 70000, piece}, {piece + 70000, piece + 65537}};
    for (const Case& c : cases) {
        const std::size_t length = c.length;
        SCOPED_TRACE(std::to_string(length) + " bytes, NUL at " + std::to_string(c.nulAt));
        std::string bytes(length, '\0');
        for (std::size_t i = 0; i < length; ++i) {
            bytes[i] = static_cast<char>(1 + (i * 131 + i / 256) % 255);
        }
        if (c.nulAt < length) {
            bytes[c.nulAt] = '\0';
        }
        std::string fifo = dir.File("fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // The loader stops reading at a NUL and closes the FIFO: the writer then fails
        // instead of being ended by SIGPIPE.
        std::thread writer([&] {
            std::FILE* stream = std::fopen(fifo.c_str(), "wb");
            if (stream != nullptr) {
                std::fwrite(bytes.data(), 1, bytes.size(), stream);
                std::fclose(stream);
            }
        });
        TextFile fromFifo;
        bool loaded = LoadTextFile(fifo.c_str(), fromFifo);
        writer.join();
        std::remove(fifo.c_str());
        ASSERT_TRUE(loaded);

        testing::WriteFile(dir.File("plain"), bytes);
        TextFile fromFile;
        ASSERT_TRUE(LoadTextFile(dir.File("plain").c_str(), fromFile));
        EXPECT_EQ(fromFifo.size, c.nulAt);
        EXPECT_EQ(fromFifo.endsAtNul, c.nulAt < length);
        EXPECT_EQ(fromFifo.size, fromFile.size);
        EXPECT_TRUE(BlockOf(fromFifo) == BlockOf(fromFile));
    }
    std::signal(SIGPIPE, previous);
}
#endif

// The loader counts line feeds as the pieces of a file arrive; the count must be that of
// the whole text however the line feeds fall across pieces, from a file and from bytes in
// memory alike.
TEST(TextFileLoad, CountsTheLineFeedsOfTheWholeText) {
    testing::ScratchDir dir;
    for (std::size_t length : {0, 1, 262143, 262144, 262145, 700001}) {
        SCOPED_TRACE(length);
        std::string bytes(length, 'x');
        std::size_t lineFeeds = 0;
        for (std::size_t i = 0; i < length; ++i) {
            if (i % 61 == 0 || i % 262144 == 262143 || i == length - 1) {
                bytes[i] = '\n';
                ++lineFeeds;
            }
        }
        testing::WriteFile(dir.File("plain"), bytes);
        TextFile fromFile;
        ASSERT_TRUE(LoadTextFile(dir.File("plain").c_str(), fromFile));
        EXPECT_EQ(fromFile.lineFeeds, lineFeeds);
        EXPECT_EQ(TextFileFromBytes(bytes.data(), bytes.size()).lineFeeds, lineFeeds);
        ReleaseTextFile(fromFile);
        EXPECT_EQ(fromFile.lineFeeds, 0u);
    }
}

}  // namespace
}  // namespace quorvex
