// What the Windows file system does beyond the portable cases: the iterator's search
// pattern, and paths that are not valid UTF-8.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "FileTree.h"
#include "platform/platformFile.h"
#include "platform/windows/platformDirectoryWindows.h"
#include "reduda/fileIO/stream.h"

// Opens the same directory spelled three ways (bare, with a trailing backslash, with a trailing
// slash) and checks that each gives the same search pattern: exactly one backslash between the
// directory and the star.
TEST(ZelDirectoryIteratorWindows, PatternIsTheFullPathWithOneSeparatorAndAStar)
{
    FileTree tree;
    tree.MakeDir("d");
    const std::string expected = tree.Path("d") + "\\*";
    for (const std::string& path : {tree.Path("d"), tree.Path("d") + "\\", tree.Path("d") + "/"}) {
        SCOPED_TRACE(path);
        zelPlatformDirectoryWindows iterator;
        ASSERT_TRUE(iterator.Open(path.c_str()));
        EXPECT_EQ(std::string(iterator.GetPattern().c_str()), expected);
    }
}

// Every file system call given a path that is not valid UTF-8 must fail, and the valid file next
// to it must stay untouched.
TEST(ZelFileSystemWindows, PathsThatAreNotUtf8AreRefused)
{
    FileTree tree;
    tree.Write("plain.txt", "p");
    // A lone continuation byte, and the start of a two-byte sequence with nothing after.
    const std::string bad = tree.Path("bad\x80name");
    const std::string cut = tree.Path("cut\xC3");
    zelPlatformFile& files = zelPlatformFile::Get();
    for (const std::string& path : {bad, cut}) {
        SCOPED_TRACE(path);
        // Wrapping the result in a unique_ptr frees any stream that is returned even when the
        // expectation fails.
        EXPECT_EQ(std::unique_ptr<zelStream>(files.OpenWrite(path.c_str(), false)), nullptr);
        EXPECT_EQ(std::unique_ptr<zelStream>(files.OpenRead(path.c_str(), false)), nullptr);
        EXPECT_FALSE(files.CreateDirectory(path.c_str()));
        EXPECT_FALSE(files.FileExists(path.c_str()));
        EXPECT_FALSE(files.DirectoryExists(path.c_str()));
        EXPECT_FALSE(files.SetReadOnly(path.c_str(), true));
        EXPECT_FALSE(files.Delete(path.c_str()));
        // Move and CopyFile get a valid second path, so a refusal must come from the ill-formed
        // one alone.
        EXPECT_FALSE(files.Move(path.c_str(), tree.Path("plain.txt").c_str()));
        EXPECT_FALSE(files.CopyFile(path.c_str(), tree.Path("plain.txt").c_str()));
        EXPECT_FALSE(files.RemoveDirectoryTree(path.c_str()));
        EXPECT_EQ(files.Reopen(path.c_str(), nullptr), nullptr);
        zelPlatformDirectoryWindows iterator;
        // errno is cleared first so that an EILSEQ seen afterwards can only have been set by this
        // Open.
        errno = 0;
        EXPECT_FALSE(iterator.Open(path.c_str()));
        EXPECT_EQ(errno, EILSEQ);
    }
    // The content is unchanged, so none of the refused Move or CopyFile calls wrote to or moved
    // the valid file.
    EXPECT_EQ(tree.Read("plain.txt"), "p");
}
