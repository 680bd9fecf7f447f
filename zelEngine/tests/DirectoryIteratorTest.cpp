// The directory iterator from the registered factory: its entries, positions, errors,
// and an order that is the same on every platform.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "FileTree.h"
#include "platform/platformDirectory.h"

namespace
{
// Each call asks the registered factory for a fresh iterator, so the factory instance must already
// be set when a test calls this.
zelPlatformDirectory* NewIterator()
{
    return zelPlatformDirectoryFactoryBase::pInstance->Create();
}

// Calls Next until it returns null, so the iterator is left at its end and the names come back in
// listing order.
std::vector<std::string> AllNames(zelPlatformDirectory* pDirectory)
{
    std::vector<std::string> names;
    while (zelPlatformDirEntry* pEntry = pDirectory->Next())
        names.emplace_back(pEntry->GetName());
    return names;
}
}

TEST(ZelDirectoryIterator, DeliversDotEntriesThenNamesThenStaysEnded)
{
    FileTree tree;
    // b.txt is written before a.txt, so the expected a-then-b order has to come from the
    // iterator's sorting and not from creation order.
    tree.Write("d/b.txt", "b");
    tree.Write("d/a.txt", "a");
    zelPlatformDirectory* pDirectory = NewIterator();
    ASSERT_NE(pDirectory, nullptr);
    ASSERT_TRUE(pDirectory->Open(tree.Path("d").c_str()));
    EXPECT_EQ(pDirectory->Tell(), 0);
    EXPECT_EQ(AllNames(pDirectory), (std::vector<std::string>{".", "..", "a.txt", "b.txt"}));
    // Reaching the end is not an error: errno is expected to be 0 after the last Next.
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(pDirectory->Tell(), -1);
    // Once ended, Next keeps returning null and clears errno, even when errno held 5 just before
    // the call.
    for (int again = 0; again < 2; ++again) {
        errno = 5;
        EXPECT_EQ(pDirectory->Next(), nullptr);
        EXPECT_EQ(errno, 0);
    }
    EXPECT_EQ(pDirectory->Close(), 0);
}

TEST(ZelDirectoryIterator, TellSeekAndRewindPlaceTheNextEntry)
{
    FileTree tree;
    tree.Write("d/a.txt", "a");
    tree.Write("d/b.txt", "b");
    zelPlatformDirectory* pDirectory = NewIterator();
    ASSERT_TRUE(pDirectory->Open(tree.Path("d").c_str()));
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(pDirectory->Next(), nullptr);
    // Tell gives the index of the entry Next returns next: after ".", ".." and "a.txt" it is 3.
    EXPECT_EQ(pDirectory->Tell(), 3);

    struct Case
    {
        int32_t seek;
        int32_t tell;
        const char* next;  // null: the listing has ended
        int error;
    };
    // With entries 0 ".", 1 "..", 2 "a.txt" and 3 "b.txt", seeking to 4 (one past the last) still
    // tells 4 but yields nothing. Seeking to 9, further out, tells -1, the ended value. Seeking to
    // -1 is accepted as that ended value, with errno 0.
    const Case cases[] = {
        {2, 2, "a.txt", 0},
        {0, 0, ".", 0},
        {4, 4, nullptr, 0},
        {9, -1, nullptr, 0},
        {-1, -1, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("seek " + std::to_string(c.seek));
        pDirectory->Seek(c.seek);
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(pDirectory->Tell(), c.tell);
        zelPlatformDirEntry* pEntry = pDirectory->Next();
        EXPECT_EQ(pEntry != nullptr ? std::string(pEntry->GetName()) : "(end)", c.next != nullptr ? c.next : "(end)");
    }

    pDirectory->Seek(1);
    // Below zero only -1 is accepted: -2 sets EINVAL and leaves the position at 1 from the seek
    // before.
    pDirectory->Seek(-2);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(pDirectory->Tell(), 1);
    pDirectory->Rewind();
    EXPECT_EQ(pDirectory->Tell(), 0);
    EXPECT_EQ(std::string(pDirectory->Next()->GetName()), ".");
    EXPECT_EQ(pDirectory->Close(), 0);
}

TEST(ZelDirectoryIterator, OpenFailuresSetErrnoAndCloseStillEnds)
{
    FileTree tree;
    tree.Write("file.txt", "x");
    struct Case
    {
        const char* name;
        std::string path;
        bool nullPath;
        int error;
    };
    // An empty path fails the way a file does (ENOTDIR), and a null path fails with EFAULT.
    const Case cases[] = {
        {"a file", tree.Path("file.txt"), false, ENOTDIR},
        {"a missing path", tree.Path("missing"), false, ENOENT},
        {"an empty path", "", false, ENOTDIR},
        {"a null path", "", true, EFAULT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zelPlatformDirectory* pDirectory = NewIterator();
        // Cleared so the check below sees only what Open set.
        errno = 0;
        EXPECT_FALSE(pDirectory->Open(c.nullPath ? nullptr : c.path.c_str()));
        EXPECT_EQ(errno, c.error);
        // After a failed Open the iterator still behaves as ended, and Close still reports
        // success.
        EXPECT_EQ(pDirectory->Next(), nullptr);
        EXPECT_EQ(pDirectory->Close(), 0);
    }
}

// The order of an NTFS directory search: "." and ".." first, then UTF-16 code units with
// lower-case letters folded to upper case ('_' after the letters, a surrogate pair before
// U+FF21, é with É before Ê, ÿ as Ÿ after Ā). The names are created in another order.
TEST(ZelDirectoryIterator, OrderIsTheSameOnEveryPlatform)
{
    const std::vector<std::string> expected = {
        ".",  "..", "#x", "-y", "a", "a b", "a.b", "a0", "ab", "a_b", "B_", "f", "Z", "_a", "~z",
        "µ",  "¶",  "é",  "Ê",  "Ā", "ÿ",  "中",  "😀", "Ａ",
    };
    FileTree tree;
    // Writes the 22 names other than "." and ".." in a scrambled order. The index i runs from 23
    // down to 2, which is a full set of remainders mod 22. Multiplying by 7, which shares no
    // factor with 22, permutes those remainders, so each name is written exactly once. For
    // example, i=23 gives 161 mod 22 = 7, so index 9 ("a_b") is written first; i=22 gives index 2
    // ("#x").
    for (size_t i = expected.size(); i-- > 2;)
        tree.Write("d/" + expected[(i * 7) % (expected.size() - 2) + 2], "");
    zelPlatformDirectory* pDirectory = NewIterator();
    ASSERT_TRUE(pDirectory->Open(tree.Path("d").c_str()));
    EXPECT_EQ(AllNames(pDirectory), expected);
    pDirectory->Close();
}
