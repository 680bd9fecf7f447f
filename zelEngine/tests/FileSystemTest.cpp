// The file system's primitives and its portable operations, on a tree each test makes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FileTree.h"
#include "RecordedAsserts.h"
#include "StreamCallCounter.h"
#include "platform/platformDirectory.h"
#include "platform/platformFile.h"
#include "reduda/fileIO/stream.h"

namespace
{
// 1 MiB (1048576 bytes), the chunk size that copies and transfers are expected to use.
constexpr uint64_t MiB = 0x100000;

// The file-system singleton that every test here works through.
zelPlatformFile& Files()
{
    return zelPlatformFile::Get();
}

// Copies a zelArray of strings into std::string form so lists can be compared with EXPECT_EQ and
// printed on failure.
std::vector<std::string> Strings(const zelArray<zelStr>& list)
{
    std::vector<std::string> result;
    for (const zelStr& s : list)
        result.emplace_back(s.c_str());
    return result;
}

// Used before main runs: the file system and the directory factory need no construction.
struct EarlyUse
{
    // Whether the empty path counted as a directory during static initialisation.
    bool bEmptyPathIsDirectory = false;
    // Whether the factory, read during static initialisation, gave an iterator that could open
    // ".".
    bool bFactoryGaveIterator = false;
    // Runs while g_earlyUse is constructed, before main. Its order relative to other files' static
    // objects is not fixed, so a file system or factory that needed setup first would show up
    // here.
    EarlyUse()
    {
        bEmptyPathIsDirectory = zelPlatformFile::Get().DirectoryExists("");
        // An unregistered factory leaves bFactoryGaveIterator false, which the test then reports,
        // instead of crashing here.
        if (zelPlatformDirectoryFactoryBase::pInstance != nullptr) {
            zelPlatformDirectory* pDirectory = zelPlatformDirectoryFactoryBase::pInstance->Create();
            // Close is called even when Open failed, as long as an iterator exists.
            bFactoryGaveIterator = pDirectory != nullptr && pDirectory->Open(".");
            if (pDirectory != nullptr)
                pDirectory->Close();
        }
    }
};
const EarlyUse g_earlyUse;
}

TEST(ZelFileSystem, IsUsableFromAStaticInitialiser)
{
    EXPECT_TRUE(g_earlyUse.bEmptyPathIsDirectory);
    EXPECT_TRUE(g_earlyUse.bFactoryGaveIterator);
}

// Each primitive runs on files, directories and missing paths, and GetInfo runs on the same paths.
TEST(ZelFileSystem, PrimitivesTellFilesFromDirectoriesAndMissingPaths)
{
    FileTree tree;
    tree.Write("ten.bin", "0123456789");
    tree.Write("empty.bin", "");
    tree.MakeDir("folder");
    struct Case
    {
        std::string path;
        bool fileExists;
        uint64_t size;
        bool directoryExists;
    };
    // A trailing backslash still names the folder, and a path through a missing folder is simply
    // missing. The empty path exists as a directory. Files report their byte count; every non-file
    // reports size 0.
    const Case cases[] = {
        {tree.Path("ten.bin"), true, 10, false},
        {tree.Path("empty.bin"), true, 0, false},
        {tree.Path("folder"), false, 0, true},
        {tree.Path("folder") + "\\", false, 0, true},
        {tree.Path("missing"), false, 0, false},
        {tree.Path("missing\\deeper.txt"), false, 0, false},
        {"", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Files().FileExists(c.path.c_str()), c.fileExists);
        EXPECT_EQ(Files().FileSize(c.path.c_str()), c.size);
        EXPECT_EQ(Files().DirectoryExists(c.path.c_str()), c.directoryExists);
        EXPECT_FALSE(Files().IsReadOnly(c.path.c_str()));
        zelFileInfo info;
        // Preset to values GetInfo must overwrite, so that any field it left untouched would show
        // up.
        info.qwSize = 77;
        info.bIsReadOnly = true;
        // GetInfo fills the object it is given and returns that same object.
        const zelFileInfo& same = Files().GetInfo(info, c.path.c_str());
        EXPECT_EQ(&same, &info);
        EXPECT_EQ(info.qwSize, c.size);
        // The empty path passes DirectoryExists, yet GetInfo does not mark it as a directory.
        EXPECT_EQ(info.bIsDirectory, c.directoryExists && !c.path.empty());
        EXPECT_FALSE(info.bIsReadOnly);
    }
}

TEST(ZelFileSystem, ReadOnlyFilesAreNeitherWrittenNorDeleted)
{
    FileTree tree;
    tree.Write("keep.txt", "kept");
    const std::string path = tree.Path("keep.txt");

    EXPECT_TRUE(Files().SetReadOnly(path.c_str(), true));
    EXPECT_TRUE(Files().IsReadOnly(path.c_str()));
    zelFileInfo info;
    EXPECT_TRUE(Files().GetInfo(info, path.c_str()).bIsReadOnly);
    // A read-only file refuses to open for writing and refuses to be deleted, and it keeps its
    // contents.
    EXPECT_EQ(std::unique_ptr<zelStream>(Files().OpenWrite(path.c_str(), false)), nullptr);
    EXPECT_FALSE(Files().Delete(path.c_str()));
    EXPECT_EQ(tree.Read("keep.txt"), "kept");

    EXPECT_TRUE(Files().SetReadOnly(path.c_str(), false));
    EXPECT_FALSE(Files().IsReadOnly(path.c_str()));
    EXPECT_TRUE(Files().Delete(path.c_str()));
    EXPECT_FALSE(tree.Exists("keep.txt"));

    // Missing paths fail both calls, and Delete does not remove a folder.
    EXPECT_FALSE(Files().SetReadOnly(tree.Path("missing").c_str(), true));
    EXPECT_FALSE(Files().Delete(tree.Path("missing").c_str()));
    tree.MakeDir("folder");
    EXPECT_FALSE(Files().Delete(tree.Path("folder").c_str()));
    EXPECT_TRUE(tree.Exists("folder"));
}

TEST(ZelFileSystem, OpenWriteAppendsOrTruncates)
{
    struct Case
    {
        const char* name;
        bool existing;
        bool append;
        std::string expected;
    };
    // Append keeps "old" and writes after it; without append the old bytes are dropped. Either
    // way, a missing file is created.
    const Case cases[] = {
        {"append to an existing file", true, true, "old+new"},
        {"truncate an existing file", true, false, "+new"},
        {"append creates a missing file", false, true, "+new"},
        {"truncate creates a missing file", false, false, "+new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileTree tree;
        if (c.existing)
            tree.Write("f.txt", "old");
        std::unique_ptr<zelStream> stream(Files().OpenWrite(tree.Path("f.txt").c_str(), c.append));
        ASSERT_NE(stream, nullptr);
        EXPECT_TRUE(stream->Write("+new", 4, nullptr));
        // Deleting the stream closes the file before it is read back.
        stream.reset();
        EXPECT_EQ(tree.Read("f.txt"), c.expected);
    }
}

TEST(ZelFileSystem, AFileOpenForWritingIsSharedWithNobodyAndLosesNothing)
{
    struct Case
    {
        const char* name;
        bool firstWrites;
        bool secondWrites;
        bool secondShareWrite;
        bool secondOpens;
    };
    // A writer admits no second opener, not even a reader that shares writes. A reader keeps out a
    // later writer. Only two readers can coexist, whatever the second reader's share flag.
    const Case cases[] = {
        {"writer then writer", true, true, false, false},
        {"reader then writer", false, true, false, false},
        {"writer then reader", true, false, false, false},
        {"writer then reader sharing writes", true, false, true, false},
        {"reader then reader", false, false, false, true},
        {"reader then reader sharing writes", false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileTree tree;
        tree.Write("f.txt", "contents");
        const std::string path = tree.Path("f.txt");
        // The first writer opens with append, so the contents stay as they were.
        std::unique_ptr<zelStream> first(c.firstWrites ? Files().OpenWrite(path.c_str(), true)
                                                       : Files().OpenRead(path.c_str(), false));
        ASSERT_NE(first, nullptr);
        // A second writer would truncate the file, so the unchanged contents checked below also
        // show that the refused open touched nothing.
        std::unique_ptr<zelStream> second(c.secondWrites ? Files().OpenWrite(path.c_str(), false)
                                                         : Files().OpenRead(path.c_str(), c.secondShareWrite));
        EXPECT_EQ(second != nullptr, c.secondOpens);
        second.reset();
        first.reset();
        EXPECT_EQ(tree.Read("f.txt"), "contents");
    }
}

TEST(ZelFileSystem, OpenReadFailsOnMissingPathsAndDirectories)
{
    FileTree tree;
    tree.MakeDir("folder");
    // Each path with "\sub\x" added names a file under a folder that does not exist, so OpenWrite
    // fails too.
    for (const std::string& path : {tree.Path("missing"), tree.Path("folder"), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(std::unique_ptr<zelStream>(Files().OpenRead(path.c_str(), false)), nullptr);
        EXPECT_EQ(std::unique_ptr<zelStream>(Files().OpenWrite((path + "\\sub\\x").c_str(), false)), nullptr);
    }
    // A directory cannot be opened for writing.
    EXPECT_EQ(std::unique_ptr<zelStream>(Files().OpenWrite(tree.Path("folder").c_str(), false)), nullptr);
}

TEST(ZelFileSystem, CreateAndRemoveDirectories)
{
    FileTree tree;
    tree.MakeDir("existing");
    tree.Write("full/f.txt", "x");
    // Creating a folder that already exists counts as success. A folder whose parent is missing is
    // not created, and no parent is made for it.
    EXPECT_TRUE(Files().CreateDirectory(tree.Path("existing").c_str()));
    EXPECT_TRUE(Files().CreateDirectory(tree.Path("new").c_str()));
    EXPECT_TRUE(Files().DirectoryExists(tree.Path("new").c_str()));
    EXPECT_FALSE(Files().CreateDirectory(tree.Path("no\\parent").c_str()));
    EXPECT_FALSE(tree.Exists("no"));

    // Removing a missing folder counts as success; a non-empty folder is refused and keeps its
    // file.
    EXPECT_TRUE(Files().RemoveDirectory(tree.Path("missing").c_str()));
    EXPECT_FALSE(Files().RemoveDirectory(tree.Path("full").c_str()));
    EXPECT_EQ(tree.Read("full/f.txt"), "x");
    EXPECT_TRUE(Files().RemoveDirectory(tree.Path("new").c_str()));
    EXPECT_FALSE(tree.Exists("new"));
}

TEST(ZelFileSystem, RemoveDirectoryTreeDeletesTheWholeTree)
{
    FileTree tree;
    tree.Write("doomed/a.txt", "a");
    tree.Write("doomed/sub/deeper/b.txt", "b");
    tree.MakeDir("doomed/empty");
    tree.Write("sibling.txt", "stays");
    // The whole tree goes, nested folders and the empty one included, while the sibling file
    // stays.
    EXPECT_TRUE(Files().RemoveDirectoryTree(tree.Path("doomed").c_str()));
    EXPECT_FALSE(tree.Exists("doomed"));
    EXPECT_EQ(tree.Read("sibling.txt"), "stays");
    // An empty path names the working directory: it is left alone.
    EXPECT_FALSE(Files().RemoveDirectoryTree(""));
}

TEST(ZelFileSystem, MoveNeverReplacesAnExistingDestination)
{
    FileTree tree;
    tree.Write("a.txt", "A");
    tree.Write("b.txt", "B");
    // Move takes the destination first. An existing destination is never replaced, and both files
    // keep their contents.
    EXPECT_FALSE(Files().Move(tree.Path("b.txt").c_str(), tree.Path("a.txt").c_str()));
    EXPECT_EQ(tree.Read("a.txt"), "A");
    EXPECT_EQ(tree.Read("b.txt"), "B");

    // An ordinary rename: a.txt becomes c.txt.
    EXPECT_TRUE(Files().Move(tree.Path("c.txt").c_str(), tree.Path("a.txt").c_str()));
    EXPECT_FALSE(tree.Exists("a.txt"));
    EXPECT_EQ(tree.Read("c.txt"), "A");

    // A missing source fails and creates no destination.
    EXPECT_FALSE(Files().Move(tree.Path("d.txt").c_str(), tree.Path("missing.txt").c_str()));
    EXPECT_FALSE(tree.Exists("d.txt"));

    tree.Write("dir/inside.txt", "in");
    // A whole folder moves along with what it holds.
    EXPECT_TRUE(Files().Move(tree.Path("moved").c_str(), tree.Path("dir").c_str()));
    EXPECT_EQ(tree.Read("moved/inside.txt"), "in");
}

TEST(ZelFileSystem, ReopenPointsACStreamAtTheFile)
{
    FileTree tree;
    tree.Write("first.txt", "");
    // first.txt is opened with "w" and nothing is written to it, so it stays empty while the text
    // goes to second.txt.
    FILE* pFile = std::fopen(tree.Native("first.txt").string().c_str(), "w");
    ASSERT_NE(pFile, nullptr);
    // Reopen takes the new path and the open FILE, and returns the stream that now refers to the
    // new file.
    FILE* pReopened = Files().Reopen(tree.Path("second.txt").c_str(), pFile);
    ASSERT_NE(pReopened, nullptr);
    std::fputs("text", pReopened);
    std::fclose(pReopened);
    EXPECT_EQ(tree.Read("second.txt"), "text");
    EXPECT_EQ(tree.Read("first.txt"), "");
}

TEST(ZelFileSystem, CopyFileCopiesContentsInChunksOfOneMebibyte)
{
    struct Case
    {
        uint64_t size;
        std::vector<uint64_t> writes;
    };
    // Chunks work as they do for streams: 10 bytes is one write, MiB + 1 is a full MiB then 1
    // byte, and an empty file needs no write.
    const Case cases[] = {
        {0, {}},
        {10, {10}},
        {3 * MiB, {MiB, MiB, MiB}},
        {MiB + 1, {MiB, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        FileTree tree;
        const std::string bytes = PatternBytes(c.size);
        tree.Write("source.bin", bytes);
        // The destination starts out longer than some sources, so the copy must replace it rather
        // than overwrite only its start.
        tree.Write("destination.bin", "to be replaced, longer than ten bytes");
        StreamCallCounter counter;
        // CopyFile takes the destination first.
        EXPECT_TRUE(Files().CopyFile(tree.Path("destination.bin").c_str(), tree.Path("source.bin").c_str()));
        EXPECT_EQ(counter.Writes(), c.writes);
        EXPECT_EQ(tree.Read("destination.bin"), bytes);
        EXPECT_EQ(tree.Read("source.bin"), bytes);
    }
}

TEST(ZelFileSystem, CopyFileFailuresLeaveNoDestinationAndTheSourceWhole)
{
    FileTree tree;
    const std::string bytes = PatternBytes(3 * MiB);
    tree.Write("source.bin", bytes);
    const std::string source = tree.Path("source.bin");

    // Copying a file onto itself fails and leaves the file whole.
    EXPECT_FALSE(Files().CopyFile(source.c_str(), source.c_str()));
    EXPECT_EQ(tree.Read("source.bin"), bytes);

    // A missing source fails without creating the destination, and a destination in a missing
    // folder fails.
    EXPECT_FALSE(Files().CopyFile(tree.Path("out.bin").c_str(), tree.Path("missing.bin").c_str()));
    EXPECT_FALSE(tree.Exists("out.bin"));
    EXPECT_FALSE(Files().CopyFile(tree.Path("no\\folder\\out.bin").c_str(), source.c_str()));

    struct Case
    {
        const char* name;
        int failRead;
        int failWrite;
    };
    // A failure at any point, on the first or a later chunk, removes the partial destination and
    // leaves the source as it was. For 3 MiB, the third read is the last chunk.
    const Case cases[] = {
        {"first write fails", 0, 1},
        {"second write fails", 0, 2},
        {"third read fails", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamCallCounter counter;
        counter.FailRead(c.failRead);
        counter.FailWrite(c.failWrite);
        EXPECT_FALSE(Files().CopyFile(tree.Path("out.bin").c_str(), source.c_str()));
        EXPECT_FALSE(tree.Exists("out.bin"));
        EXPECT_EQ(tree.Read("source.bin"), bytes);
    }
}

TEST(ZelFileSystem, ReadFileGivesTheWholeFileWithATerminatingZero)
{
    FileTree tree;
    tree.Write("ten.txt", "0123456789");
    tree.Write("empty.txt", "");
    struct Case
    {
        std::string name;
        int64_t result;
    };
    const Case cases[] = {{"ten.txt", 10}, {"empty.txt", 0}, {"missing.txt", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tree.Path(c.name);

        // Points pBlock at itself, a non-null value, so the test can see ReadFile set it to null
        // for an empty or missing file.
        char* pBlock = reinterpret_cast<char*>(&pBlock);
        EXPECT_EQ(Files().ReadFile(path.c_str(), &pBlock), c.result);
        if (c.result > 0) {
            ASSERT_NE(pBlock, nullptr);
            // Eleven bytes: the ten from the file and the zero ReadFile appends.
            EXPECT_EQ(std::string(pBlock, 11), std::string("0123456789") + '\0');
        } else {
            EXPECT_EQ(pBlock, nullptr);
        }
        // The block is released with std::free, which is how this form hands it over; free on null
        // does nothing.
        std::free(pBlock);

        // The owner starts with a three-byte block so the test can tell whether ReadFile replaced
        // it.
        zelByteOwner owner(new uint8_t[3]{'o', 'l', 'd'});
        const uint8_t* pBefore = owner.Get();
        EXPECT_EQ(Files().ReadFile(path.c_str(), owner), c.result);
        if (c.result > 0) {
            EXPECT_NE(owner.Get(), pBefore);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(owner.Get()), 11), std::string("0123456789") + '\0');
        } else {
            // An empty or missing file leaves the owner's old block in place.
            EXPECT_EQ(owner.Get(), pBefore);
        }
    }
}

TEST(ZelFileSystem, ReadFileReportsAReadThatFallsShort)
{
    FileTree tree;
    tree.Write("ten.txt", "0123456789");
    StreamCallCounter counter;
    // The counter fails its first read, which is the one read of this ten-byte file, so ReadFile
    // reports -1.
    counter.FailRead(1);
    char* pBlock = nullptr;
    EXPECT_EQ(Files().ReadFile(tree.Path("ten.txt").c_str(), &pBlock), -1);
    std::free(pBlock);
    zelByteOwner owner;
    // The counter keeps counting across calls, so the owner form's one read is the counter's
    // second.
    counter.FailRead(2);
    EXPECT_EQ(Files().ReadFile(tree.Path("ten.txt").c_str(), owner), -1);
}

// The file system holds one listing itself, walked with NextEntry and GetEntryName in the same
// order the iterator gives.
TEST(ZelHeldListing, WalksOneDirectoryAndReportsItsEnd)
{
    FileTree tree;
    tree.Write("d/a.txt", "a");
    tree.Write("d/b.txt", "b");
    ASSERT_TRUE(Files().OpenDirectory(tree.Path("d").c_str()));
    std::vector<std::string> names;
    zelStr name;
    while (Files().NextEntry())
        names.emplace_back(Files().GetEntryName(name).c_str());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.txt", "b.txt"}));
    // Past the end, NextEntry keeps failing, GetEntryName clears a stale name to "", and the
    // position tells -1.
    EXPECT_FALSE(Files().NextEntry());
    name = "stale";
    EXPECT_EQ(std::string(Files().GetEntryName(name).c_str()), "");
    EXPECT_EQ(Files().TellDirectory(), -1);

    // Seeking to index 2 makes a.txt the next entry, after which the position is 3.
    EXPECT_TRUE(Files().SeekDirectory(2));
    EXPECT_TRUE(Files().NextEntry());
    EXPECT_EQ(std::string(Files().GetEntryName(name).c_str()), "a.txt");
    EXPECT_EQ(Files().TellDirectory(), 3);
    EXPECT_TRUE(Files().RewindDirectory());
    EXPECT_TRUE(Files().NextEntry());
    EXPECT_EQ(std::string(Files().GetEntryName(name).c_str()), ".");
    EXPECT_TRUE(Files().CloseDirectory());
    // The second Close fails because no listing is open any more.
    EXPECT_FALSE(Files().CloseDirectory());
}

TEST(ZelHeldListing, AFailedOpenLeavesNoListingOpenAndNothingLeaked)
{
    FileTree tree;
    tree.Write("d/a.txt", "a");
    RecordedAsserts asserts;
    // A missing folder and a path through a file both fail without raising assertions, and a
    // trailing slash on the folder is accepted.
    EXPECT_FALSE(Files().OpenDirectory(tree.Path("missing").c_str()));
    EXPECT_FALSE(Files().OpenDirectory(tree.Path("d\\a.txt").c_str()));
    EXPECT_TRUE(Files().OpenDirectory((tree.Path() + "/d/").c_str()));
    EXPECT_TRUE(asserts.Conditions().empty());
    // Only the third open left a listing to close.
    EXPECT_TRUE(Files().CloseDirectory());
}

TEST(ZelHeldListing, MisuseRaisesAssertionsAndFails)
{
    FileTree tree;
    RecordedAsserts asserts;
    zelStr name;
    // With no listing open, these calls fail, Tell and Seek set EBADF, and the assertions record
    // m_bDirectoryOpened four times between them.
    EXPECT_FALSE(Files().NextEntry());
    EXPECT_EQ(std::string(Files().GetEntryName(name).c_str()), "");
    errno = 0;
    EXPECT_EQ(Files().TellDirectory(), -1);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_FALSE(Files().SeekDirectory(0));
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(Files().CloseDirectory());
    EXPECT_EQ(asserts.Conditions(), (std::vector<std::string>{"m_bDirectoryOpened", "m_bDirectoryOpened",
                                                               "m_bDirectoryOpened", "m_bDirectoryOpened"}));

    ASSERT_TRUE(Files().OpenDirectory(tree.Path().c_str()));
    // Opening while a listing is open raises !m_bDirectoryOpened, and one listing still remains to
    // be closed.
    Files().OpenDirectory(tree.Path().c_str());
    EXPECT_EQ(asserts.Conditions().back(), "!m_bDirectoryOpened");
    EXPECT_TRUE(Files().CloseDirectory());
}

TEST(ZelHeldListing, WithoutAFactoryNothingIsListed)
{
    FileTree tree;
    tree.Write("a.txt", "a");
    zelPlatformDirectoryFactoryBase* pSaved = zelPlatformDirectoryFactoryBase::pInstance;
    // With no factory registered, OpenDirectory and GetFileList produce nothing. Between them they
    // raise two "pInstance != nullptr" assertions, reported from the directory platform file.
    zelPlatformDirectoryFactoryBase::pInstance = nullptr;
    RecordedAsserts asserts;
    const bool opened = Files().OpenDirectory(tree.Path().c_str());
    zelArray<zelStr> list;
    Files().GetFileList(list, "", tree.Path().c_str(), false);
    // The factory is put back right after the two calls and before any check, so later tests find
    // it.
    zelPlatformDirectoryFactoryBase::pInstance = pSaved;
    EXPECT_FALSE(opened);
    EXPECT_EQ(list.Length(), 0u);
    EXPECT_EQ(asserts.Conditions(), (std::vector<std::string>{"pInstance != nullptr", "pInstance != nullptr"}));
    EXPECT_NE(asserts.All().front().file.find("platformDirectory"), std::string::npos);
}

namespace
{
// scan\graphics holds a.png, .hidden, the folder sub with b.png, the folder .git,
// z.png, and a folder empty; scan itself holds top.png.
void MakeScanTree(const FileTree& tree)
{
    tree.Write("scan/top.png", "t");
    tree.Write("scan/graphics/a.png", "a");
    tree.Write("scan/graphics/.hidden", "h");
    tree.Write("scan/graphics/sub/b.png", "b");
    // Contains ".png" without ending in it, which tells FMM_CONTAINS apart from FMM_ENDS_WITH.
    tree.Write("scan/graphics/sub/c.png.json", "c");
    // Nothing from the .git folder shows up in either listing below, while the file .hidden does.
    tree.Write("scan/graphics/.git/config", "g");
    tree.Write("scan/graphics/z.png", "z");
    // An empty folder adds no entry, because folders themselves are never listed.
    tree.MakeDir("scan/graphics/empty");
}
}

TEST(ZelFileSystem, GetFileListWalksDepthFirstInListingOrder)
{
    FileTree tree;
    MakeScanTree(tree);
    struct Case
    {
        const char* name;
        std::string subDir;
        std::string baseDir;
        bool noRecurse;
        std::vector<std::string> expected;
    };
    // Paths come back relative to the base, with backslashes, whether or not subDir has a trailing
    // slash. Depth-first means sub's files sit between a.png and z.png. A missing folder adds
    // nothing.
    const Case cases[] = {
        {"one folder below the base", "graphics/", tree.Path("scan"), false,
         {"graphics\\.hidden", "graphics\\a.png", "graphics\\sub\\b.png", "graphics\\sub\\c.png.json",
          "graphics\\z.png"}},
        {"without recursion", "graphics", tree.Path("scan"), true, {"graphics\\.hidden", "graphics\\a.png", "graphics\\z.png"}},
        {"the base itself", "", tree.Path("scan"), false,
         {"graphics\\.hidden", "graphics\\a.png", "graphics\\sub\\b.png", "graphics\\sub\\c.png.json",
          "graphics\\z.png", "top.png"}},
        {"a folder that does not exist", "nothing", tree.Path("scan"), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zelArray<zelStr> list;
        // Seeded with "kept" to show that GetFileList appends to the list and never clears it.
        list.Append() = "kept";
        Files().GetFileList(list, c.subDir.c_str(), c.baseDir.c_str(), c.noRecurse);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(Strings(list), expected);
    }
}

TEST(ZelFileSystem, GetFilteredFileListWalksBreadthFirstAndMatchesByMode)
{
    FileTree tree;
    MakeScanTree(tree);
    const std::string start = tree.Path("scan");
    struct Case
    {
        const char* pattern;
        int mode;
        bool noRecurse;
        std::vector<std::string> expected;
    };
    // Paths come back relative to the start, with forward slashes, breadth-first: top.png, then
    // the files of graphics, then those of sub. BEGINS_WITH matches the start of that path, so
    // "raphics" finds nothing, and mode 3 matches nothing. An empty pattern matches everything
    // only with ENDS_WITH. Matching is case-sensitive, so "A.PNG" finds nothing.
    const Case cases[] = {
        {".png", FMM_ENDS_WITH, false, {"top.png", "graphics/a.png", "graphics/z.png", "graphics/sub/b.png"}},
        {".png", FMM_CONTAINS, false,
         {"top.png", "graphics/a.png", "graphics/z.png", "graphics/sub/b.png", "graphics/sub/c.png.json"}},
        {"graphics/sub", FMM_BEGINS_WITH, false, {"graphics/sub/b.png", "graphics/sub/c.png.json"}},
        {"raphics", FMM_BEGINS_WITH, false, {}},
        {".png", 3, false, {}},
        {"", FMM_ENDS_WITH, false,
         {"top.png", "graphics/.hidden", "graphics/a.png", "graphics/z.png", "graphics/sub/b.png",
          "graphics/sub/c.png.json"}},
        {"", FMM_CONTAINS, false, {}},
        {"", FMM_BEGINS_WITH, false, {}},
        {".png", FMM_ENDS_WITH, true, {"top.png"}},
        {"A.PNG", FMM_CONTAINS, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("pattern '") + c.pattern + "' mode " + std::to_string(c.mode));
        zelArray<zelStr> list;
        Files().GetFilteredFileList(list, c.pattern, start.c_str(), static_cast<zelFileMatchMode>(c.mode), c.noRecurse);
        EXPECT_EQ(Strings(list), c.expected);
    }
    zelArray<zelStr> list;
    // An empty start or a missing one adds nothing.
    Files().GetFilteredFileList(list, ".png", "", FMM_ENDS_WITH, false);
    Files().GetFilteredFileList(list, ".png", tree.Path("missing").c_str(), FMM_ENDS_WITH, false);
    EXPECT_EQ(list.Length(), 0u);
}

TEST(ZelFileSystem, DeleteFilesInDirectoryKeepsSubfolders)
{
    FileTree tree;
    tree.Write("d/a.txt", "a");
    tree.Write("d/.b", "b");
    tree.Write("d/sub/c.txt", "c");
    // Every file goes, including the dot-file .b, but the folder sub and its file stay. A missing
    // folder is not an error.
    Files().DeleteFilesInDirectory(tree.Path("d").c_str());
    EXPECT_FALSE(tree.Exists("d/a.txt"));
    EXPECT_FALSE(tree.Exists("d/.b"));
    EXPECT_EQ(tree.Read("d/sub/c.txt"), "c");
    Files().DeleteFilesInDirectory(tree.Path("missing").c_str());
}

TEST(ZelFileSystem, NonAsciiNamesWorkInEveryOperation)
{
    FileTree tree;
    const std::string folder = tree.Path("dossier-été-中");
    // The names mix accents, CJK and a character outside the Basic Multilingual Plane; every call
    // below must carry them intact.
    const std::string file = folder + "\\fichier-ü-😀.txt";
    ASSERT_TRUE(Files().CreateDirectory(folder.c_str()));
    EXPECT_TRUE(Files().DirectoryExists(folder.c_str()));
    {
        std::unique_ptr<zelStream> stream(Files().OpenWrite(file.c_str(), false));
        ASSERT_NE(stream, nullptr);
        EXPECT_TRUE(stream->Write("12345", 5, nullptr));
    }
    EXPECT_TRUE(Files().FileExists(file.c_str()));
    EXPECT_EQ(Files().FileSize(file.c_str()), 5u);
    zelFileInfo info;
    EXPECT_EQ(Files().GetInfo(info, file.c_str()).qwSize, 5u);
    EXPECT_TRUE(Files().SetReadOnly(file.c_str(), true));
    EXPECT_TRUE(Files().IsReadOnly(file.c_str()));
    EXPECT_TRUE(Files().SetReadOnly(file.c_str(), false));
    char* pBlock = nullptr;
    EXPECT_EQ(Files().ReadFile(file.c_str(), &pBlock), 5);
    std::free(pBlock);

    const std::string copy = folder + "\\copie-ñ.txt";
    EXPECT_TRUE(Files().CopyFile(copy.c_str(), file.c_str()));
    const std::string moved = folder + "\\déplacé.txt";
    EXPECT_TRUE(Files().Move(moved.c_str(), copy.c_str()));
    FILE* pFile = std::fopen(tree.Native("plain.txt").string().c_str(), "w");
    ASSERT_NE(pFile, nullptr);
    // Reopens a FILE that was first opened on an ASCII name onto a non-ASCII one.
    pFile = Files().Reopen((folder + "\\réouvert.txt").c_str(), pFile);
    ASSERT_NE(pFile, nullptr);
    std::fclose(pFile);

    zelArray<zelStr> list;
    // The copy, moved to déplacé.txt, and the reopened file both appear, in sorted order.
    Files().GetFileList(list, "dossier-été-中", tree.Path().c_str(), false);
    EXPECT_EQ(Strings(list), (std::vector<std::string>{"dossier-été-中\\déplacé.txt", "dossier-été-中\\fichier-ü-😀.txt",
                                                        "dossier-été-中\\réouvert.txt"}));
    ASSERT_TRUE(Files().OpenDirectory(folder.c_str()));
    std::vector<std::string> names;
    zelStr name;
    while (Files().NextEntry())
        names.emplace_back(Files().GetEntryName(name).c_str());
    EXPECT_TRUE(Files().CloseDirectory());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "déplacé.txt", "fichier-ü-😀.txt", "réouvert.txt"}));

    EXPECT_TRUE(Files().Delete(moved.c_str()));
    // Removes fichier and réouvert, emptying the folder, so that RemoveDirectory, which refuses a
    // non-empty folder, succeeds.
    Files().DeleteFilesInDirectory(folder.c_str());
    EXPECT_FALSE(Files().FileExists(file.c_str()));
    EXPECT_TRUE(Files().RemoveDirectory(folder.c_str()));
    ASSERT_TRUE(Files().CreateDirectory(folder.c_str()));
    tree.Write("dossier-été-中/x/y.txt", "y");
    // RemoveDirectoryTree also removes a nested tree with non-ASCII names.
    EXPECT_TRUE(Files().RemoveDirectoryTree(folder.c_str()));
    EXPECT_FALSE(tree.Exists("dossier-été-中"));
}
