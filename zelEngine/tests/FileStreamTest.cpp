// File streams as the file system hands them out: reads and writes in 1 MiB system calls,
// positions, sizes, and what a closed stream does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FileTree.h"
#include "RecordedAsserts.h"
#include "StreamCallCounter.h"
#include "platform/platformFile.h"
#include "reduda/fileIO/stream.h"

namespace
{
// 1 MiB (1048576 bytes), the largest amount each read or write system call is expected to move.
constexpr uint64_t MiB = 0x100000;

// Wraps the raw stream so it is deleted, and its file closed, when the pointer leaves scope. The
// false is the share-writes flag that the sharing test in the file-system tests varies.
std::unique_ptr<zelStream> OpenRead(const std::string& path)
{
    return std::unique_ptr<zelStream>(zelPlatformFile::Get().OpenRead(path.c_str(), false));
}

// Without append an existing file is truncated, as the file-system tests show.
std::unique_ptr<zelStream> OpenWrite(const std::string& path, bool append = false)
{
    return std::unique_ptr<zelStream>(zelPlatformFile::Get().OpenWrite(path.c_str(), append));
}
}

TEST(ZelFileStream, ReadReportsShortReadsOnlyWhenTheCountIsWanted)
{
    FileTree tree;
    tree.Write("four", "abcd");
    struct Case
    {
        uint64_t asked;
        bool withCount;
        bool result;
        uint64_t moved;
    };
    // Reading 10 bytes from a 4-byte file moves 4 bytes either way. It counts as success only when
    // a count pointer receives the 4. Without a count pointer, only an exact read (4 of 4)
    // succeeds. Asking for 0 succeeds with nothing moved.
    const Case cases[] = {
        {10, true, true, 4},
        {10, false, false, 4},
        {4, false, true, 4},
        {0, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("asked " + std::to_string(c.asked) + (c.withCount ? " with count" : " without count"));
        auto stream = OpenRead(tree.Path("four"));
        ASSERT_NE(stream, nullptr);
        char buffer[16] = {};
        // Preset to 99 so that a count Read never writes would show up.
        uint64_t moved = 99;
        EXPECT_EQ(stream->Read(buffer, c.asked, c.withCount ? &moved : nullptr), c.result);
        if (c.withCount) {
            EXPECT_EQ(moved, c.moved);
        }
        EXPECT_EQ(std::string(buffer, c.moved), std::string("abcd").substr(0, c.moved));
    }
}

TEST(ZelFileStream, TransfersReachTheSystemInCallsOfAtMostOneMebibyte)
{
    struct Case
    {
        uint64_t size;
        std::vector<uint64_t> calls;
    };
    // Sizes are split into whole mebibytes plus a remainder: MiB + 1 goes out as one MiB call and
    // one 1-byte call, and 0 makes no call at all.
    const Case cases[] = {
        {0, {}},
        {5, {5}},
        {MiB, {MiB}},
        {MiB + 1, {MiB, 1}},
        {3 * MiB, {MiB, MiB, MiB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        FileTree tree;
        const std::string bytes = PatternBytes(c.size);
        {
            StreamCallCounter counter;
            auto stream = OpenWrite(tree.Path("out.bin"));
            ASSERT_NE(stream, nullptr);
            uint64_t written = 0;
            EXPECT_TRUE(stream->Write(bytes.data(), c.size, &written));
            EXPECT_EQ(written, c.size);
            EXPECT_EQ(counter.Writes(), c.calls);
        }
        EXPECT_EQ(tree.Read("out.bin"), bytes);
        StreamCallCounter counter;
        auto stream = OpenRead(tree.Path("out.bin"));
        ASSERT_NE(stream, nullptr);
        std::string back(c.size, '\0');
        EXPECT_TRUE(stream->Read(back.data(), c.size, nullptr));
        EXPECT_EQ(counter.Reads(), c.calls);
        EXPECT_EQ(back, bytes);
    }
}

TEST(ZelFileStream, AFailingCallEndsTheTransferKeepingWhatMovedBefore)
{
    FileTree tree;
    const std::string bytes = PatternBytes(3 * MiB);
    {
        StreamCallCounter counter;
        // The second write call fails: the first MiB stays written and counted, and no third call
        // is made after the failure.
        counter.FailWrite(2);
        auto stream = OpenWrite(tree.Path("out.bin"));
        ASSERT_NE(stream, nullptr);
        uint64_t written = 0;
        EXPECT_FALSE(stream->Write(bytes.data(), bytes.size(), &written));
        EXPECT_EQ(written, MiB);
        EXPECT_EQ(counter.Writes().size(), 2u);
    }
    EXPECT_EQ(tree.Read("out.bin"), bytes.substr(0, MiB));

    StreamCallCounter counter;
    // The same holds for reads: of the 2 MiB asked for, the first call's MiB arrives and the count
    // reports it.
    counter.FailRead(2);
    auto stream = OpenRead(tree.Path("out.bin"));
    ASSERT_NE(stream, nullptr);
    std::string back(2 * MiB, '\0');
    uint64_t moved = 0;
    EXPECT_FALSE(stream->Read(back.data(), back.size(), &moved));
    EXPECT_EQ(moved, MiB);
    EXPECT_EQ(back.substr(0, MiB), bytes.substr(0, MiB));
}

TEST(ZelFileStream, SeekTellAndSizeAgreeAndFailedSeeksKeepThePosition)
{
    FileTree tree;
    tree.Write("ten", "0123456789");
    auto stream = OpenRead(tree.Path("ten"));
    ASSERT_NE(stream, nullptr);

    EXPECT_TRUE(stream->Seek(0, ZEL_SEEK_END));
    EXPECT_EQ(stream->Tell(), 10);
    EXPECT_TRUE(stream->Seek(3, ZEL_SEEK_SET));
    EXPECT_EQ(stream->Size(), 10);
    EXPECT_EQ(stream->Tell(), 3);

    struct Case
    {
        int64_t offset;
        uint32_t origin;
        bool result;
        int64_t position;
    };
    // These start from position 5 in a 10-byte file. Targets below zero (-1, 5-6, 10-11) and the
    // unknown origin 3 all fail and keep 5. END -4 lands on 6. SET 12 moves past the end, which is
    // allowed and leaves Size at 10.
    const Case cases[] = {
        {2, ZEL_SEEK_CUR, true, 5},
        {-1, ZEL_SEEK_SET, false, 5},
        {-6, ZEL_SEEK_CUR, false, 5},
        {-11, ZEL_SEEK_END, false, 5},
        {1, 3, false, 5},
        {-4, ZEL_SEEK_END, true, 6},
        {12, ZEL_SEEK_SET, true, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + " origin " + std::to_string(c.origin));
        EXPECT_EQ(stream->Seek(c.offset, c.origin), c.result);
        EXPECT_EQ(stream->Tell(), c.position);
    }
    EXPECT_EQ(stream->Size(), 10);
}

TEST(ZelFileStream, AClosedStreamFailsAndClosingAgainIsHarmless)
{
    FileTree tree;
    auto stream = OpenWrite(tree.Path("out.txt"));
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->Write("abc", 3, nullptr));
    EXPECT_TRUE(stream->Flush());
    stream->Close();
    // A second Close is harmless; after it, Flush fails.
    stream->Close();
    EXPECT_FALSE(stream->Flush());
    EXPECT_EQ(tree.Read("out.txt"), "abc");

    // Records assertion failures: each of the four operations on the closed stream raises one with
    // the condition IsValid().
    RecordedAsserts asserts;
    char buffer[4];
    EXPECT_EQ(stream->Tell(), -1);
    EXPECT_FALSE(stream->Seek(0, ZEL_SEEK_SET));
    EXPECT_FALSE(stream->Read(buffer, 1, nullptr));
    EXPECT_FALSE(stream->Write("x", 1, nullptr));
    EXPECT_EQ(asserts.Conditions(), (std::vector<std::string>{"IsValid()", "IsValid()", "IsValid()", "IsValid()"}));
    // Deleting it now closes nothing twice: the file is still whole and free.
    stream.reset();
    EXPECT_EQ(tree.Read("out.txt"), "abc");
    // Opening the file again for append succeeds, so nothing still holds it.
    EXPECT_NE(OpenWrite(tree.Path("out.txt"), true), nullptr);
}
