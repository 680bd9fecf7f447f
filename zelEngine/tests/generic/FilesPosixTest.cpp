// What the POSIX file system does beyond the portable cases: interrupted calls, links,
// locks, file-size limits, other file systems, and the listing's tie-breaks.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FileTree.h"
#include "generic/FileSizeLimit.h"
#include "platform/generic/platformDirectoryPosix.h"
#include "platform/generic/platformFilePosix.h"
#include "platform/platformFile.h"

namespace
{
zelPlatformFile& Files()
{
    return zelPlatformFile::Get();
}

std::vector<std::string> Strings(const zelArray<zelStr>& list)
{
    std::vector<std::string> result;
    for (const zelStr& s : list)
        result.emplace_back(s.c_str());
    return result;
}

// Every other call is interrupted before it moves anything.
int g_interruptions = 0;
zelPosixFileCalls g_realCalls{};
// Calls alternate: even counts fail with EINTR before the real call, odd counts pass through. The
// first call of each operation is therefore interrupted.
ssize_t InterruptedRead(int fd, void* buffer, size_t count)
{
    if (g_interruptions++ % 2 == 0) {
        errno = EINTR;
        return -1;
    }
    return g_realCalls.pfnRead(fd, buffer, count);
}
ssize_t InterruptedWrite(int fd, const void* buffer, size_t count)
{
    if (g_interruptions++ % 2 == 0) {
        errno = EINTR;
        return -1;
    }
    return g_realCalls.pfnWrite(fd, buffer, count);
}
}

TEST(ZelFileStreamPosix, InterruptedCallsAreRetried)
{
    FileTree tree;
    const std::string bytes = PatternBytes(0x100000 + 10);
    // The real calls are saved and put back before any check, so a failing expectation cannot
    // leave later tests with the interrupting calls.
    g_realCalls = zelFileHandlePosix::s_calls;
    zelFileHandlePosix::s_calls = {InterruptedRead, InterruptedWrite};
    g_interruptions = 0;
    bool written = false;
    bool read = false;
    std::string back(bytes.size(), '\0');
    {
        std::unique_ptr<zelStream> out(Files().OpenWrite(tree.Path("f.bin").c_str(), false));
        written = out != nullptr && out->Write(bytes.data(), bytes.size(), nullptr);
    }
    {
        std::unique_ptr<zelStream> in(Files().OpenRead(tree.Path("f.bin").c_str(), false));
        read = in != nullptr && in->Read(back.data(), back.size(), nullptr);
    }
    zelFileHandlePosix::s_calls = g_realCalls;
    EXPECT_TRUE(written);
    EXPECT_TRUE(read);
    // Every call is counted, interrupted or not. With the alternation, 8 means four real calls,
    // each preceded by one EINTR that was retried.
    EXPECT_EQ(g_interruptions, 8);
    EXPECT_EQ(back, bytes);
}

TEST(ZelFileSystemPosix, AReaderSharingWritesOnlyChecksForAWriter)
{
    FileTree tree;
    tree.Write("f.txt", "old");
    std::unique_ptr<zelStream> reader(Files().OpenRead(tree.Path("f.txt").c_str(), true));
    ASSERT_NE(reader, nullptr);
    std::unique_ptr<zelStream> writer(Files().OpenWrite(tree.Path("f.txt").c_str(), true));
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(writer->Write("+new", 4, nullptr));
    writer.reset();
    // "old+new" shows the writer added after the existing bytes while the sharing reader stayed
    // open, rather than replacing them.
    EXPECT_EQ(tree.Read("f.txt"), "old+new");
}

TEST(ZelFileSystemPosix, ACopyFailingPartWayLeavesNoDestination)
{
    FileTree tree;
    const std::string bytes = PatternBytes(3 * 0x100000);
    tree.Write("source.bin", bytes);
    bool copied = true;
    {
        // The limit, 0x100000 + 100 bytes, sits well below the 3 MiB source, so the copy fails
        // part way through its write.
        FileSizeLimit limit(0x100000 + 100);
        ASSERT_TRUE(limit.IsSet()) << "the file-size limit could not be lowered";
        copied = Files().CopyFile(tree.Path("out.bin").c_str(), tree.Path("source.bin").c_str());
    }
    EXPECT_FALSE(copied);
    EXPECT_FALSE(tree.Exists("out.bin"));
    EXPECT_EQ(tree.Read("source.bin"), bytes);
}

TEST(ZelFileSystemPosix, WalksEndInLinkLoopsAndFollowOtherLinks)
{
    FileTree tree;
    tree.Write("top/x.txt", "x");
    tree.Write("top/sub/y.txt", "y");
    // sub/loop points back at top, and twin points at sub. The walk must stop at the loop yet
    // follow twin like a real folder.
    std::filesystem::create_directory_symlink("..", tree.Native("top/sub/loop"));
    std::filesystem::create_directory_symlink("sub", tree.Native("top/twin"));

    zelArray<zelStr> list;
    Files().GetFileList(list, "top", tree.Path().c_str(), false);
    // GetFileList gives paths from "top" with backslashes. The filtered list below gives paths
    // relative to top with forward slashes, in its own order.
    EXPECT_EQ(Strings(list), (std::vector<std::string>{"top\\sub\\y.txt", "top\\twin\\y.txt", "top\\x.txt"}));

    zelArray<zelStr> filtered;
    Files().GetFilteredFileList(filtered, ".txt", tree.Path("top").c_str(), FMM_ENDS_WITH, false);
    EXPECT_EQ(Strings(filtered), (std::vector<std::string>{"x.txt", "sub/y.txt", "twin/y.txt"}));
}

TEST(ZelFileSystemPosix, RemoveDirectoryTreeSparesWhatLinksPointAt)
{
    FileTree tree;
    tree.Write("outside/keep.txt", "kept");
    tree.Write("doomed/own.txt", "gone");
    // Links inside the doomed folder point outside it. Removing the tree must delete the links,
    // not what they point at.
    std::filesystem::create_directory_symlink(tree.Native("outside"), tree.Native("doomed/link"));
    std::filesystem::create_symlink(tree.Native("outside/keep.txt"), tree.Native("doomed/filelink"));
    std::filesystem::create_directory_symlink(tree.Native("outside"), tree.Native("linkroot"));

    EXPECT_TRUE(Files().RemoveDirectoryTree(tree.Path("doomed").c_str()));
    EXPECT_FALSE(tree.Exists("doomed"));
    // A root that is itself a link is removed as a link, leaving the folder it points at and its
    // contents.
    EXPECT_TRUE(Files().RemoveDirectoryTree(tree.Path("linkroot").c_str()));
    EXPECT_FALSE(tree.Exists("linkroot"));
    EXPECT_EQ(tree.Read("outside/keep.txt"), "kept");
}

TEST(ZelFileSystemPosix, MoveToAnotherFileSystemCopiesAndDeletes)
{
    FileTree tree;
    const std::filesystem::path otherRoot = "/dev/shm";
    struct stat here;
    struct stat there;
    ASSERT_EQ(stat(tree.Native().c_str(), &here), 0);
    ASSERT_EQ(stat(otherRoot.c_str(), &there), 0) << "/dev/shm is needed as a second file system";
    // A move across file systems cannot be a rename, so it must copy and then delete the source.
    ASSERT_NE(here.st_dev, there.st_dev) << "/dev/shm is on the same file system as " << tree.Native();

    const std::string bytes = PatternBytes(100000);
    tree.Write("a.bin", bytes);
    tree.Write("b.bin", "b");
    const std::filesystem::path target = otherRoot / ("zelfiles-move-" + std::to_string(getpid()));
    std::filesystem::remove_all(target);
    std::filesystem::create_directory(target);
    const std::string destination = FileTree::ToUtf8(target / "a.bin");

    EXPECT_TRUE(Files().Move(destination.c_str(), tree.Path("a.bin").c_str()));
    EXPECT_FALSE(tree.Exists("a.bin"));
    EXPECT_EQ(Files().FileSize(destination.c_str()), bytes.size());
    // Moving onto an existing destination fails and leaves both files as they were.
    EXPECT_FALSE(Files().Move(destination.c_str(), tree.Path("b.bin").c_str()));
    EXPECT_EQ(tree.Read("b.bin"), "b");
    EXPECT_EQ(Files().FileSize(destination.c_str()), bytes.size());
    std::filesystem::remove_all(target);
}

TEST(ZelDirectoryIteratorPosix, EqualFoldedNamesAreOrderedByTheirBytes)
{
    FileTree tree;
    // Names that fold equal are grouped and then ordered by their bytes. That puts "AB" (0x41)
    // before "aB" before "ab", after "." and "..".
    for (const char* name : {"ab", "ǅ", "aB", "Ǆ", "AB", "ǆ"})
        tree.Write(std::string("d/") + name, "");
    zelPlatformDirectoryPosix iterator;
    ASSERT_TRUE(iterator.Open(tree.Path("d").c_str()));
    std::vector<std::string> names;
    while (zelPlatformDirEntry* pEntry = iterator.Next())
        names.emplace_back(pEntry->GetName());
    // Title-case ǅ does not fold (as on Windows), so it follows Ǆ and ǆ.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "AB", "aB", "ab", "Ǆ", "ǆ", "ǅ"}));
}

TEST(ZelDirectoryIteratorPosix, ReadsTheAbsolutePathWithOneTrailingSeparator)
{
    FileTree tree;
    tree.MakeDir("d");
    // Whatever separator the path ends with, or none, the location holds exactly one trailing
    // backslash.
    const std::string expected = tree.Path("d") + "\\";
    for (const std::string& path : {tree.Path("d"), tree.Path("d") + "\\", tree.Path("d") + "/"}) {
        SCOPED_TRACE(path);
        zelPlatformDirectoryPosix iterator;
        ASSERT_TRUE(iterator.Open(path.c_str()));
        EXPECT_EQ(std::string(iterator.GetLocation().c_str()), expected);
    }
    // A relative name resolves against the working directory at Open. The directory is restored
    // before the ASSERT, so a failure cannot leave later tests inside this tree.
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(tree.Native());
    zelPlatformDirectoryPosix iterator;
    const bool opened = iterator.Open("d");
    std::filesystem::current_path(saved);
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::string(iterator.GetLocation().c_str()), expected);
}
