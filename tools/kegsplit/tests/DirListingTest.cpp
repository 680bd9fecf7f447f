/*
 * Tests the platform directory listing calls against real directories made inside a scratch
 * directory. A listing comes from openDir and is read one entry at a time with readDir until it
 * returns null; entryName gives each entry's name. tellDir, rewindDir and seekDir move by counts
 * of entries, where -1 means the listing is exhausted. closeDir releases the listing. Null and
 * non-directory inputs are refused with null, 0, -1 or an empty name rather than failing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DirListing.h"
#include "Platform.h"
#include "TestUtil.h"

namespace fs = std::filesystem;

namespace
{
// Drains the listing from its current position, keeping the names in the order readDir hands them
// out; the caller still has to close it.
std::vector<std::string> ReadAll(DirListing* listing)
{
    std::vector<std::string> names;
    while (DirEntry* entry = Platform.readDir(listing))
        names.push_back(Platform.entryName(entry));
    return names;
}
}

// The expected order is by byte value, so "B.png" sorts before "a.png" and "b2.png" after it. "."
// and ".." are listed first, and the subdirectory appears among the files.
TEST(DirListing, ListsEveryEntrySortedByName)
{
    kegtest::ScratchDir dir;
    for (const char* name : {"b2.png", "B.png", "c", "a.png"})
        kegtest::WriteFile(name, {1});
    fs::create_directory("sub");

    DirListing* listing = Platform.openDir(".");
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(ReadAll(listing), (std::vector<std::string>{".", "..", "B.png", "a.png", "b2.png", "c", "sub"}));
    EXPECT_EQ(Platform.tellDir(listing), -1);
    EXPECT_EQ(Platform.readDir(listing), nullptr);  // stays at the end
    // closeDir returns 1 for a listing it closed, and 0 for null, as the next test shows.
    EXPECT_EQ(Platform.closeDir(listing), 1);
}

TEST(DirListing, RefusesWhatIsNotADirectory)
{
    kegtest::ScratchDir dir;
    kegtest::WriteFile("file", {1});
    // A plain file, a missing path, an empty path and null all give no listing, and every other
    // call accepts null without failing.
    EXPECT_EQ(Platform.openDir("file"), nullptr);
    EXPECT_EQ(Platform.openDir("missing"), nullptr);
    EXPECT_EQ(Platform.openDir(""), nullptr);
    EXPECT_EQ(Platform.openDir(nullptr), nullptr);
    EXPECT_EQ(Platform.closeDir(nullptr), 0);
    EXPECT_EQ(Platform.readDir(nullptr), nullptr);
    EXPECT_EQ(Platform.tellDir(nullptr), -1);
    EXPECT_STREQ(Platform.entryName(nullptr), "");
}

TEST(DirListing, APathEndingInASeparatorListsTheSameDirectory)
{
    kegtest::ScratchDir dir;
    fs::create_directory("pngs");
    kegtest::WriteFile("pngs/1.png", {1});
    // The trailing slash still opens "pngs", which lists the same three entries as the path
    // without it.
    DirListing* listing = Platform.openDir("pngs/");
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(ReadAll(listing), (std::vector<std::string>{".", "..", "1.png"}));
    Platform.closeDir(listing);
}

TEST(DirListing, TellRewindAndSeek)
{
    kegtest::ScratchDir dir;
    fs::create_directory("empty");  // "." and ".." only
    DirListing* listing = Platform.openDir("empty");
    ASSERT_NE(listing, nullptr);
    // Positions count entries already read: the empty directory holds "." and "..", so valid
    // positions run from 0 to 2.
    EXPECT_EQ(Platform.tellDir(listing), 0);
    ASSERT_NE(Platform.readDir(listing), nullptr);
    EXPECT_EQ(Platform.tellDir(listing), 1);

    Platform.rewindDir(listing);
    EXPECT_EQ(Platform.tellDir(listing), 0);
    EXPECT_STREQ(Platform.entryName(Platform.readDir(listing)), ".");

    Platform.seekDir(listing, 2);
    EXPECT_EQ(Platform.tellDir(listing), 2);
    // Seeking to 2 lands on the end, yet tellDir still reports 2 rather than -1 until the position
    // goes past the last entry.
    EXPECT_EQ(Platform.readDir(listing), nullptr);

    Platform.seekDir(listing, 3);  // past the two entries: the listing is exhausted
    EXPECT_EQ(Platform.tellDir(listing), -1);

    // A position below -1 leaves the listing as it was, a valid position brings an exhausted
    // listing back, and -1 itself marks it exhausted again.
    Platform.seekDir(listing, -2);  // ignored
    EXPECT_EQ(Platform.tellDir(listing), -1);
    Platform.seekDir(listing, 1);
    EXPECT_EQ(Platform.tellDir(listing), 1);
    Platform.seekDir(listing, -1);
    EXPECT_EQ(Platform.tellDir(listing), -1);
    EXPECT_EQ(Platform.readDir(listing), nullptr);
    Platform.closeDir(listing);
}
