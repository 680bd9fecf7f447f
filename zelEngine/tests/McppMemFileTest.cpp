// The preprocessor's memory files over files the test writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FileTree.h"
#include "StreamCallCounter.h"
#include "platform/platformApp.h"
#include "reduda/cvar.h"
#include "reduda/fileIO/mcppMemFile.h"

namespace
{
// Opens a memory file over the bytes and closes it when it goes.
class MemFile
{
public:
    // Writes the bytes to input.c in the tree and opens that file; m_pFile is left null when the
    // open fails, so each test checks Get() before using the operations.
    MemFile(const FileTree& tree, const std::string& bytes)
    {
        tree.Write("input.c", bytes);
        m_pFile = g_pfnMcppMemOpen(tree.Path("input.c").c_str());
    }
    ~MemFile()
    {
        // A failed open leaves nothing to close; otherwise closing goes through the file's own
        // pfnClose entry.
        if (m_pFile != nullptr)
            m_pFile->pfnClose(m_pFile);
    }
    // Copies are deleted so two wrappers never close the same file twice.
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;

    McppMemFile* operator->() const { return m_pFile; }
    McppMemFile* Get() const { return m_pFile; }
    // Offset of the cursor from pStart; for an empty file both pointers are null, so it reads 0.
    int64_t Cursor() const { return m_pFile->pCursor - m_pFile->pStart; }

private:
    McppMemFile* m_pFile = nullptr;
};

// Each buffer the release hook was given, in call order, compared at the end of
// CloseHandsTheBytesToTheReleaseHook.
std::vector<void*> g_freedBuffers;
void RecordFreedBuffer(void* buffer)
{
    g_freedBuffers.push_back(buffer);
    // Forwards to McppMemFreeBuffer, so buffers are still freed while the hook is swapped out.
    McppMemFreeBuffer(buffer);
}
}

TEST(McppMemFile, OpensTheWholeFileWithItsOperations)
{
    FileTree tree;
    MemFile file(tree, "abc");
    ASSERT_NE(file.Get(), nullptr);
    EXPECT_EQ(file->pReserved0, nullptr);
    EXPECT_EQ(file->pReserved1, nullptr);
    // The buffer holds exactly the file's three bytes, and the cursor starts at offset 0.
    EXPECT_EQ(std::string(file->pStart, 3), "abc");
    EXPECT_EQ(file->pEnd - file->pStart, 3);
    EXPECT_EQ(file.Cursor(), 0);
    EXPECT_EQ(file->pfnNop(file.Get()), 0);

    MemFile empty(tree, "");
    ASSERT_NE(empty.Get(), nullptr);
    // An empty file still opens, but with no buffer: both ends are null.
    EXPECT_EQ(empty->pStart, nullptr);
    EXPECT_EQ(empty->pEnd, nullptr);
    char line[4] = "zz";
    // With nothing to read, pfnGets gives null, as it does at the end of data.
    EXPECT_EQ(empty->pfnGets(line, 4, empty.Get()), nullptr);

    EXPECT_EQ(g_pfnMcppMemOpen(tree.Path("missing.c").c_str()), nullptr);
}

TEST(McppMemFile, NamesAreResolvedAgainstTheBasePath)
{
    FileTree tree;
    tree.Write("base/include/defs.h", "#define X 1");
    // The old base path is kept so it can be put back before any ASSERT can leave the test early.
    const std::string saved = zf_basepath.GetString(0);
    zf_basepath.Set(tree.Path("base").c_str());
    McppMemFile* pRelative = g_pfnMcppMemOpen("include/defs.h");
    McppMemFile* pAbsolute = g_pfnMcppMemOpen(tree.Path("base/include/defs.h").c_str());
    // "defs.h" resolves to base/defs.h, which was never written, so this open gives null.
    McppMemFile* pOutside = g_pfnMcppMemOpen("defs.h");
    zf_basepath.Set(saved.c_str());
    ASSERT_NE(pRelative, nullptr);
    EXPECT_EQ(std::string(pRelative->pStart, pRelative->pEnd), "#define X 1");
    EXPECT_EQ(pRelative->pfnClose(pRelative), 0);
    ASSERT_NE(pAbsolute, nullptr);
    EXPECT_EQ(pAbsolute->pfnClose(pAbsolute), 0);
    EXPECT_EQ(pOutside, nullptr);
}

TEST(McppMemFile, AFileThatCannotBeReadWholeOpensNothing)
{
    FileTree tree;
    tree.Write("input.c", "int x;");
    StreamCallCounter counter;
    // With the counter set to fail a read, the open gives null rather than a partly filled file.
    counter.FailRead(1);
    EXPECT_EQ(g_pfnMcppMemOpen(tree.Path("input.c").c_str()), nullptr);
}

TEST(McppMemFile, GetsReadsLinesDroppingCarriageReturns)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        int32_t n;
        std::vector<const char*> lines;  // null: the call gives null
        int64_t cursor;
    };
    // The CR case with n = 3: the three CRs are skipped and "ab" fills n - 1 = 2 bytes (cursor 5);
    // the next call skips the CR and stops after the LF with "\n" (cursor 7); then "cd" (cursor
    // 9); then null.
    const Case cases[] = {
        {"CR LF line then a last line", std::string("a\r\nb"), 10, {"a\n", "b", nullptr}, 4},
        {"a long line is cut at n - 1", "abcdefghij", 5, {"abcd"}, 4},
        {"n = 1 gives an empty text without moving", "abc", 1, {"", ""}, 0},
        {"n = 1 at the end gives null", "", 1, {nullptr}, 0},
        {"CRs do not count against the limit", "\r\r\rab\r\ncd", 3, {"ab", "\n", "cd", nullptr}, 9},
        {"a lone CR at the end", "\r", 5, {nullptr}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileTree tree;
        MemFile file(tree, c.bytes);
        ASSERT_NE(file.Get(), nullptr);
        for (const char* expected : c.lines) {
            char buffer[16];
            // Filling with '#' makes a missing terminator show up as a wrong string instead of
            // reading stale bytes.
            std::memset(buffer, '#', sizeof(buffer));
            char* pResult = file->pfnGets(buffer, c.n, file.Get());
            if (expected == nullptr) {
                EXPECT_EQ(pResult, nullptr);
            } else {
                EXPECT_EQ(pResult, buffer);
                EXPECT_STREQ(buffer, expected);
            }
        }
        EXPECT_EQ(file.Cursor(), c.cursor);
    }
}

TEST(McppMemFile, GetsWithNoRoomWritesNothing)
{
    FileTree tree;
    MemFile file(tree, "abc");
    // n of 0 or below leaves no room even for a terminator: the call gives null, writes nothing
    // and leaves the cursor alone.
    for (int32_t n : {0, -1}) {
        SCOPED_TRACE(n);
        char buffer[4] = {'#', '#', '#', '#'};
        EXPECT_EQ(file->pfnGets(buffer, n, file.Get()), nullptr);
        EXPECT_EQ(std::string(buffer, 4), "####");
        EXPECT_EQ(file.Cursor(), 0);
    }
}

TEST(McppMemFile, SeekClampsIntoTheData)
{
    FileTree tree;
    MemFile file(tree, "0123456789");
    struct Case
    {
        int32_t offset;
        int32_t whence;
        int32_t result;
        int64_t cursor;
    };
    // The cases run in order on one file, so whence 1 starts from the previous cursor: {2, 1} from
    // 3 gives 5, and {-20, 1} from 6 clamps to 0. Whence 0 counts from the start and 2 from the
    // end. An unknown whence of 3 or -1 gives -1 and keeps the cursor at 7.
    const Case cases[] = {
        {3, 0, 3, 3}, {2, 1, 5, 5}, {-5, 0, 0, 0}, {100, 2, 10, 10}, {-4, 2, 6, 6},
        {-20, 1, 0, 0}, {7, 1, 7, 7}, {1, 3, -1, 7}, {1, -1, -1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + " whence " + std::to_string(c.whence));
        EXPECT_EQ(file->pfnSeek(file.Get(), c.offset, c.whence), c.result);
        EXPECT_EQ(file.Cursor(), c.cursor);
    }
}

TEST(McppMemFile, ReadAndWriteStopAtTheEndInWholeItems)
{
    FileTree tree;
    struct Case
    {
        const char* name;
        bool write;
        uint64_t size;
        uint64_t count;
        uint64_t result;
        int64_t moved;
    };
    // After the seek to 2, ten bytes are left. A read of 3 items of 4 copies all 10 bytes but
    // counts only 2 whole items; a write of the same copies just the 8 bytes of those 2 items.
    // With size and count both 2^33, the product overflows 64 bits and nothing moves.
    const Case cases[] = {
        {"read 3 items of 4 with 10 left", false, 4, 3, 2, 10},
        {"write 3 items of 4 with 10 left", true, 4, 3, 2, 8},
        {"read 2 items of 5", false, 5, 2, 2, 10},
        {"read of size 0", false, 0, 3, 0, 0},
        {"read of count 0", false, 4, 0, 0, 0},
        {"read whose size overflows", false, uint64_t{1} << 33, uint64_t{1} << 33, 0, 0},
        {"write whose size overflows", true, uint64_t{1} << 33, uint64_t{1} << 33, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemFile file(tree, "0123456789AB");
        file->pfnSeek(file.Get(), 2, 0);
        char buffer[16];
        std::memset(buffer, '#', sizeof(buffer));
        if (c.write) {
            EXPECT_EQ(file->pfnWrite(file.Get(), "abcdefghijkl", c.size, c.count), c.result);
            EXPECT_EQ(std::string(file->pStart, 12), "01" + std::string("abcdefghijkl").substr(0, c.moved) +
                                                          std::string("23456789AB").substr(c.moved));
            // A write changes only the memory copy; the file on disk keeps its bytes.
            EXPECT_EQ(tree.Read("input.c"), "0123456789AB");
        } else {
            EXPECT_EQ(file->pfnRead(file.Get(), buffer, c.size, c.count), c.result);
            EXPECT_EQ(std::string(buffer, c.moved), std::string("23456789AB").substr(0, c.moved));
            // The byte after the moved ones stays '#', so nothing past the data is copied.
            EXPECT_EQ(buffer[c.moved], '#');
        }
        EXPECT_EQ(file.Cursor(), 2 + c.moved);
    }
}

TEST(McppMemFile, CloseHandsTheBytesToTheReleaseHook)
{
    FileTree tree;
    McppMemFreeBufferHook saved = g_pfnMcppMemFreeBuffer;
    g_pfnMcppMemFreeBuffer = RecordFreedBuffer;
    g_freedBuffers.clear();

    tree.Write("full.c", "x");
    McppMemFile* pFile = g_pfnMcppMemOpen(tree.Path("full.c").c_str());
    ASSERT_NE(pFile, nullptr);
    // The buffer pointer is kept before the close, for comparison with what the hook received.
    void* pStart = pFile->pStart;
    EXPECT_EQ(pFile->pfnClose(pFile), 0);
    tree.Write("empty.c", "");
    pFile = g_pfnMcppMemOpen(tree.Path("empty.c").c_str());
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(pFile->pfnClose(pFile), 0);
    EXPECT_EQ(McppMemClose(nullptr), 0);
    g_pfnMcppMemFreeBuffer = saved;
    // Only the non-empty file's buffer reaches the hook: the empty file has no buffer, and
    // McppMemClose(nullptr) gives 0 without calling it.
    EXPECT_EQ(g_freedBuffers, std::vector<void*>{pStart});
}
