/*
 * Table-driven tests of the bounded copy and append, path-component, character replacement, case
 * folding, texture-path and extension helpers. Each case checks both the resulting text and the
 * returned "fits" flag. Buffers are pre-filled so that any write past the capacity shows up. The
 * texture-path tests use the MapTest fixture because they set the global ArtDirectory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BoundedString.h"
#include "MapDriver.h"
#include "MapTestFixture.h"
#include "ScriptReader.h"

using namespace maptest;

TEST(BoundedString, CopiesAndAppendsWithinTheBuffer)
{
    struct Case
    {
        const char* what;
        const char* start;  // null: copy instead of append
        const char* text;
        size_t capacity;
        const char* expected;
        bool fits;
    };
    // A result that is cut keeps capacity - 1 characters plus the terminator and reports false.
    // For example, "abcd" copied with capacity 4 gives "abc". Capacity 1 leaves room only for the
    // terminator, so the result is "".
    const Case cases[] = {
        {"copy that fits", nullptr, "abc", 4, "abc", true},
        {"copy cut to capacity - 1", nullptr, "abcd", 4, "abc", false},
        {"copy into one byte", nullptr, "a", 1, "", false},
        {"append that fits", "ab", "cd", 5, "abcd", true},
        {"append cut", "ab", "cde", 5, "abcd", false},
        {"append to a full buffer", "abcd", "e", 5, "abcd", false},
        {"append nothing", "ab", "", 3, "ab", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        char buffer[16];
        // Every byte starts as 'X'. The byte at index capacity must still be 'X' afterwards, which
        // shows the call wrote nothing at or beyond the capacity.
        std::memset(buffer, 'X', sizeof(buffer));
        bool fits;
        if (c.start)
        {
            // strcpy writes only the start text and its terminator, so the bytes after it stay
            // 'X'.
            std::strcpy(buffer, c.start);
            fits = SafeStrCat(buffer, c.capacity, c.text);
        }
        else
        {
            fits = SafeStrCpy(buffer, c.capacity, c.text);
        }
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(fits, c.fits);
        EXPECT_EQ(buffer[c.capacity], 'X') << "nothing written past the capacity";
    }
}

TEST(BoundedString, AppendToUnterminatedBufferTerminatesIt)
{
    // The buffer holds no terminator at all. The append still leaves a terminated "abc", that is
    // capacity - 1 characters, and reports that the text did not fit.
    char buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_FALSE(SafeStrCat(buffer, sizeof(buffer), "e"));
    EXPECT_STREQ(buffer, "abc");
}

TEST(BoundedString, LastPathComponentKeepsATrailingSeparator)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    // Both '/' and '\\' act as separators. A trailing separator stays with the last component, so
    // "./Art/Hi/" gives "Hi/". A text made only of a separator, such as "/", comes back whole.
    const Case cases[] = {
        {"./Art/Hi/", "Hi/"}, {"./Art/Hi", "Hi"}, {"Hi", "Hi"},      {"", ""},
        {"/", "/"},           {"a\\b\\", "b\\"},  {"a/b\\c", "c"},     {"./", "./"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(LastPathComponent(c.text), c.expected);
    }
}

TEST(BoundedString, ReplaceCharAndCaseFolding)
{
    char text[] = ":Art:Hi:";
    ReplaceChar(text, ':', '/');
    EXPECT_STREQ(text, "/Art/Hi/");
    EXPECT_TRUE(EqualIgnoringCase(">ArtArray", ">ARTARRAY"));
    EXPECT_FALSE(EqualIgnoringCase(">ARTHI", ">ARTHIX"));
    EXPECT_FALSE(EqualIgnoringCase("\xE9", "\xC9"));  // only ASCII letters fold
}

class TexturePaths : public MapTest
{
};

TEST_F(TexturePaths, BuildsSizeAndOutputPathsFromTheArtDirectory)
{
    struct Case
    {
        const char* artDirectory;
        TexturePathPurpose purpose;
        const char* expected;
    };
    // The last component of the art directory goes between the purpose's prefix and the file name.
    // With a trailing separator, "Hi/" gives "./hiRes/Hi/stone.png". Without one, "Hi" runs
    // straight into the name: "./hiRes/Histone.png". An empty directory adds nothing.
    const Case cases[] = {
        {"./Art/Hi/", TexturePathPurpose::Sizes, "./hiRes/Hi/stone.png"},
        {"./Art/Hi/", TexturePathPurpose::OutputNames, "textures/vx8/Hi/stone.png"},
        {"./Art/Hi", TexturePathPurpose::Sizes, "./hiRes/Histone.png"},
        {"", TexturePathPurpose::OutputNames, "textures/vx8/stone.png"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        std::strcpy(ArtDirectory, c.artDirectory);
        char buffer[kSizePathCapacity];
        EXPECT_TRUE(BuildTexturePath(buffer, sizeof(buffer), "stone.png", c.purpose));
        EXPECT_STREQ(buffer, c.expected);
    }
}

TEST_F(TexturePaths, RefusesAPathThatDoesNotFit)
{
    std::strcpy(ArtDirectory, "./Art/Hi/");
    // The prefix "textures/vx8/Hi/" is 16 characters. A name of 240 characters makes a
    // 256-character path, which is refused. One character fewer fits exactly; by the check below,
    // that length is kOutputNameCapacity - 1.
    const std::string name(256 - std::strlen("textures/vx8/Hi/"), 'n');
    char buffer[kOutputNameCapacity];
    EXPECT_FALSE(BuildTexturePath(buffer, sizeof(buffer), name.c_str(), TexturePathPurpose::OutputNames));
    EXPECT_TRUE(BuildTexturePath(buffer, sizeof(buffer), name.substr(1).c_str(), TexturePathPurpose::OutputNames));
    EXPECT_EQ(std::strlen(buffer), kOutputNameCapacity - 1);

    // An art directory whose last component alone is too long: cut, terminated, refused.
    const std::string directory = "./Art/" + std::string(300, 'd');
    std::strcpy(ArtDirectory, directory.c_str());
    // Refilling with 'x' shows that the cut result is terminated. The buffer holds "textures/vx8/"
    // (13 characters) and then as many 'd' characters as fit in kOutputNameCapacity - 1.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_FALSE(BuildTexturePath(buffer, sizeof(buffer), "a.png", TexturePathPurpose::OutputNames));
    EXPECT_EQ(std::string(buffer), "textures/vx8/" + std::string(kOutputNameCapacity - 1 - 13, 'd'));
}

TEST(Extensions, StripReplaceAndGet)
{
    struct Case
    {
        const char* path;
        const char* stripped;
        const char* extension;  // null: none
    };
    // A leading dot, as in ".hidden", does not start an extension, but one after a separator does
    // ("dir/.hidden" gives "hidden"). A trailing dot gives an empty extension, which is different
    // from null. ".." strips to ".".
    const Case cases[] = {
        {"maps/MAP01.wad", "maps/MAP01", "wad"},
        {"maps/MAP01", "maps/MAP01", nullptr},
        {"a.b/MAP01", "a.b/MAP01", "b/MAP01"},  // the extension search does not stop at a separator
        {"a.b\\MAP01", "a.b\\MAP01", "b\\MAP01"},
        {"dir./x", "dir./x", nullptr},
        {"x.tar.gz", "x.tar", "gz"},
        {".hidden", ".hidden", nullptr},
        {"dir/.hidden", "dir/", "hidden"},
        {"MAP01.", "MAP01", ""},
        {"..", ".", ""},
        {".", ".", nullptr},
        {"a", "a", nullptr},
        {"", "", nullptr},
        {"B.WAD", "B", "WAD"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        char buffer[64];
        EXPECT_TRUE(StripExtension(c.path, buffer, sizeof(buffer)));
        EXPECT_STREQ(buffer, c.stripped);
        const char* extension = GetExtension(c.path);
        if (c.extension)
        {
            EXPECT_STREQ(extension, c.extension);
        }
        else
            EXPECT_EQ(extension, nullptr);
    }
}

TEST(Extensions, ReplaceRefusesWhatDoesNotFit)
{
    char buffer[10];
    // "MAP01.wad" is 9 characters, which fills 10 bytes with its terminator. "MAP01.scrpt" (11)
    // does not fit. "abcdefghijk" is refused even with no extension, because its 11 characters
    // alone overflow.
    EXPECT_TRUE(ReplaceExtension("MAP01.txt", ".wad", buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "MAP01.wad");
    EXPECT_FALSE(ReplaceExtension("MAP01", ".scrpt", buffer, sizeof(buffer)));
    EXPECT_FALSE(StripExtension("abcdefghijk.wad", buffer, sizeof(buffer)));
    EXPECT_FALSE(StripExtension("abcdefghijk", buffer, sizeof(buffer)));
}
