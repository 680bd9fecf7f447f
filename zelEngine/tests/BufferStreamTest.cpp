// Buffer streams over a caller's memory: reads and writes with the cursor, the bounds
// assertions (seen through the assertion hook) and what happens after they are ignored,
// the read-only stream, and saving the buffer to a file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FileTree.h"
#include "reduda/fileIO/bufferStream.h"
#include "reduda/zelAssert.h"

namespace
{
// Holds copies of the hook's strings, so they can be checked after the hook returns.
struct SeenAssert
{
    std::string m_message;
    std::string m_condition;
};

// Records every failed assertion with its message while in scope; the code goes on as
// after "Ignore".
class AssertLog
{
public:
    // The list is static and cleared on each construction, so every log starts empty. While the
    // hook is set, the handler's question and report are skipped.
    AssertLog() { m_previous = zelSetAssertHook(&Record); Seen().clear(); }
    ~AssertLog() { zelSetAssertHook(m_previous); }
    AssertLog(const AssertLog&) = delete;
    AssertLog& operator=(const AssertLog&) = delete;
    static std::vector<SeenAssert>& Seen()
    {
        static std::vector<SeenAssert> s_seen;
        return s_seen;
    }

private:
    static void Record(const char* message, const char* condition, const char*, uint32_t)
    {
        // A null message or condition is stored as "", which the read-only test relies on.
        Seen().push_back({message ? message : "", condition ? condition : ""});
    }
    zelAssertHook m_previous = nullptr;
};

// Both the read check and the write check fail with this same condition text.
constexpr const char* kBounds = "m_dwReadOffset >= 0 && m_dwReadOffset < m_dwSize";
}

TEST(ZelBufferStream, ReadsInOrderUpToTheEnd)
{
    uint8_t bytes[4] = {1, 2, 3, 4};
    zelBufferStreamDirect stream(bytes, sizeof(bytes));
    AssertLog asserts;
    EXPECT_TRUE(stream.HasBytesLeft(4));
    EXPECT_FALSE(stream.HasBytesLeft(5));
    for (uint8_t expected : bytes) {
        EXPECT_FALSE(stream.AtEnd());
        EXPECT_EQ(stream.ReadByte(), expected);
    }
    EXPECT_TRUE(stream.AtEnd());
    EXPECT_FALSE(stream.HasBytesLeft(1));
    // Zero bytes are always left, even at the end.
    EXPECT_TRUE(stream.HasBytesLeft(0));
    EXPECT_EQ(stream.GetOffset(), 4u);
    EXPECT_EQ(stream.GetSize(), 4u);
    EXPECT_TRUE(AssertLog::Seen().empty());
}

TEST(ZelBufferStream, GetCurrentFollowsTheCursor)
{
    uint8_t bytes[4] = {1, 2, 3, 4};
    zelBufferStreamDirectReadOnly stream(bytes, sizeof(bytes));
    EXPECT_EQ(stream.GetBuffer(), bytes);
    stream.ReadByte();
    stream.ReadByte();
    EXPECT_EQ(stream.GetCurrent(), bytes + 2);
    EXPECT_EQ(*stream.GetCurrent(), 3);
}

TEST(ZelBufferStream, ReadPastTheEndAssertsWithOffsetAndSizeAndReadsNothing)
{
    uint8_t bytes[5] = {1, 2, 3, 4, 0xEE};  // the fifth byte lies outside the stream
    zelBufferStreamDirect stream(bytes, 4);
    stream.SetOffset(10);
    EXPECT_TRUE(stream.AtEnd());
    // With the cursor at 10 and the size 4, an unsigned size minus cursor would wrap to a huge
    // count; HasBytesLeft still answers false.
    EXPECT_FALSE(stream.HasBytesLeft(1));  // no wrap of size - cursor
    AssertLog asserts;
    EXPECT_EQ(stream.ReadByte(), 0);
    ASSERT_EQ(AssertLog::Seen().size(), 1u);
    EXPECT_EQ(AssertLog::Seen()[0].m_condition, kBounds);
    EXPECT_EQ(AssertLog::Seen()[0].m_message, "read offset 10 out of bounds; size = 4");
    // A failed read still moves the cursor on by one.
    EXPECT_EQ(stream.GetOffset(), 11u);

    // Just past the end gives 0 too, not the byte after the buffer.
    stream.SetOffset(4);
    // An offset equal to the size is already outside; valid offsets run from 0 to size - 1.
    EXPECT_EQ(stream.ReadByte(), 0);
    EXPECT_EQ(AssertLog::Seen().back().m_message, "read offset 4 out of bounds; size = 4");
}

TEST(ZelBufferStream, WritePastTheEndAssertsAndLandsInTheLastByte)
{
    uint8_t bytes[5] = {0, 0, 0, 0, 0xEE};
    zelBufferStreamDirect stream(bytes, 4);
    AssertLog asserts;
    for (uint8_t value : {1, 2, 3, 4})
        stream.WriteByte(value);
    EXPECT_TRUE(AssertLog::Seen().empty());
    // The fifth write is out of bounds at offset 4. It lands in bytes[3], replacing 4 with 9,
    // leaves the guard byte alone, and still advances to 5.
    stream.WriteByte(9);
    ASSERT_EQ(AssertLog::Seen().size(), 1u);
    EXPECT_EQ(AssertLog::Seen()[0].m_condition, kBounds);
    EXPECT_EQ(AssertLog::Seen()[0].m_message, "write offset 4 out of bounds; size = 4");
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 5), (std::vector<uint8_t>{1, 2, 3, 9, 0xEE}));
    EXPECT_EQ(stream.GetOffset(), 5u);
}

TEST(ZelBufferStream, WriteToAnEmptyStreamStoresNothing)
{
    uint8_t guard = 0xEE;
    // A zero-sized stream has no last byte, so nothing is stored and the guard stays 0xEE.
    zelBufferStreamDirect stream(&guard, 0);
    AssertLog asserts;
    stream.WriteByte(1);
    EXPECT_EQ(guard, 0xEE);
    EXPECT_EQ(stream.GetOffset(), 1u);
    ASSERT_EQ(AssertLog::Seen().size(), 1u);
    EXPECT_EQ(AssertLog::Seen()[0].m_message, "write offset 0 out of bounds; size = 0");
}

TEST(ZelBufferStream, HugeOffsetsFitTheMessage)
{
    uint8_t byte = 0;
    zelBufferStreamDirect stream(&byte, 1);
    // UINT64_MAX - 1 prints as all twenty digits, 18446744073709551614.
    stream.SetOffset(UINT64_MAX - 1);
    AssertLog asserts;
    stream.ReadByte();
    ASSERT_EQ(AssertLog::Seen().size(), 1u);
    EXPECT_EQ(AssertLog::Seen()[0].m_message, "read offset 18446744073709551614 out of bounds; size = 1");
}

TEST(ZelBufferStream, ReadOnlyStreamRefusesWrites)
{
    uint8_t bytes[2] = {7, 8};
    zelBufferStreamDirectReadOnly stream(bytes, sizeof(bytes));
    stream.ReadByte();
    AssertLog asserts;
    stream.WriteByte(1);
    ASSERT_EQ(AssertLog::Seen().size(), 1u);
    EXPECT_EQ(AssertLog::Seen()[0].m_condition, "0 && \"zelBufferStreamDirectReadOnly does not support writing\"");
    EXPECT_EQ(AssertLog::Seen()[0].m_message, "");
    // The refused write leaves the cursor and both bytes as they were.
    EXPECT_EQ(stream.GetOffset(), 1u);
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(bytes[1], 8);
}

TEST(ZelBufferStream, WriteToFileSavesTheWholeBufferWhateverTheCursor)
{
    FileTree tree;
    uint8_t bytes[5] = {'a', 0, 'b', 0xFF, '\n'};
    for (bool bReadOnly : {false, true}) {
        SCOPED_TRACE(bReadOnly ? "read-only" : "direct");
        zelBufferStreamDirectReadOnly readOnly(bytes, sizeof(bytes));
        zelBufferStreamDirect direct(bytes, sizeof(bytes));
        // Both kinds are used through the base class. The cursor sits at 1 after ReadByte, yet all
        // five bytes, including 0 and 0xFF, are saved.
        zelBufferStream& stream = bReadOnly ? static_cast<zelBufferStream&>(readOnly) : direct;
        stream.ReadByte();
        const std::string path = tree.Path(bReadOnly ? "ro.bin" : "rw.bin");
        ASSERT_TRUE(stream.WriteToFile(path.c_str()));
        EXPECT_EQ(tree.Read(bReadOnly ? "ro.bin" : "rw.bin"), std::string(reinterpret_cast<char*>(bytes), 5));
    }
}

TEST(ZelBufferStream, WriteToFileOfAnEmptyStreamAssertsAfterCreatingTheFile)
{
    FileTree tree;
    uint8_t byte = 0;
    zelBufferStreamDirect stream(&byte, 0);
    AssertLog asserts;
    // The return value is not checked here, only that the size assertion fires.
    stream.WriteToFile(tree.Path("empty.bin").c_str());
    ASSERT_FALSE(AssertLog::Seen().empty());
    EXPECT_EQ(AssertLog::Seen()[0].m_condition, "m_dwSize != 0");
}

// A failed open, and on Windows the failed-write case: nothing is made.
TEST(ZelBufferStream, WriteToFileThatCannotBeOpenedIsFalse)
{
    FileTree tree;
    uint8_t byte = 1;
    zelBufferStreamDirect stream(&byte, 1);
    // The parent folder is missing, so the open fails and nothing is created.
    EXPECT_FALSE(stream.WriteToFile(tree.Path("no-such-folder/out.bin").c_str()));
    EXPECT_FALSE(std::filesystem::exists(tree.Native("no-such-folder")));
}
