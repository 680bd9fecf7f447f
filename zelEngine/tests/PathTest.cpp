/*
 * Checks zelPath's parsing of drive, UNC, volume and relative paths into root, directory list,
 * file name and extension, and how GetFullPath rebuilds them with backslashes. It also checks the
 * two-part constructor and the directory and file-name split. A fuzz pass feeds every prefix and
 * every one-byte change of three examples, so the parser's outputs can be checked for stray
 * separators. ResolveBasePath is checked against zf_basepath, which BasePathScope sets and
 * restores for each case.
 */
#include "platform/platformApp.h"
#include "reduda/cvar.h"
#include "reduda/text/kstring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A volume name used as the root of the "\\?\" form; the tests treat it only as text.
const std::string kVolume = "Volume{01234567-89ab-cdef-0123-456789abcdef}";

// Joins the directory names with '|', so a whole list compares as one string; an empty list gives
// "".
std::string Joined(const zelArray<zelStr>& directories)
{
    std::string joined;
    for (const zelStr& d : directories) {
        if (!joined.empty())
            joined += '|';
        joined += d.c_str();
    }
    return joined;
}

bool HasSeparator(const zelStr& s)
{
    // True when either a backslash or a slash appears anywhere in the text.
    return std::string(s.c_str()).find_first_of("\\/") != std::string::npos;
}

} // namespace

TEST(ZelPath, ParsesDriveUncVolumeAndRelativeForms)
{
    struct Case {
        std::string path;
        std::string root;
        std::string directories;
        std::string fileName;
        std::string extension;
        bool hasExtension;
        bool isRelative;
        std::string fullPath;
    };
    // Forward slashes and doubled separators come back as single backslashes. "C:a" counts as
    // relative, while "C:" is absolute and gains a trailing backslash. A trailing ".." is kept as
    // a directory, so the full path ends in a separator. In "\\server\share" the share is the file
    // name, but with more parts it is the first directory. "a." has an empty extension, and a
    // leading dot as in ".profile" is part of the file name.
    const Case cases[] = {
        {"C:\\games\\tex\\wall.tga", "C", "games|tex", "wall", "tga", true, false, "C:\\games\\tex\\wall.tga"},
        {"textures/a.b.png", "", "textures", "a.b", "png", true, true, "textures\\a.b.png"},
        {"dir\\..", "", "dir|..", "", "", false, true, "dir\\..\\"},
        {"..", "", "..", "", "", false, true, "..\\"},
        {"C:a", "C", "", "a", "", false, true, "C:a"},
        {"C:", "C", "", "", "", false, false, "C:\\"},
        {"C:/x/y.txt", "C", "x", "y", "txt", true, false, "C:\\x\\y.txt"},
        {"C:\\\\x\\y", "C", "x", "y", "", false, false, "C:\\x\\y"},
        {"\\\\server\\share\\x", "server", "share", "x", "", false, false, "\\\\server\\share\\x"},
        {"//server/share/d/f.txt", "server", "share|d", "f", "txt", true, false, "\\\\server\\share\\d\\f.txt"},
        {"\\\\server\\share", "server", "", "share", "", false, false, "\\\\server\\share"},
        {"\\\\?\\" + kVolume + "\\x", kVolume, "", "x", "", false, false, "\\\\?\\" + kVolume + "\\x"},
        {"\\\\?\\" + kVolume + "\\d\\f.e", kVolume, "d", "f", "e", true, false, "\\\\?\\" + kVolume + "\\d\\f.e"},
        {"\\abs\\f", "", "abs", "f", "", false, false, "\\abs\\f"},
        {"a\\b\\", "", "a|b", "", "", false, true, "a\\b\\"},
        {"a.", "", "", "a", "", true, true, "a."},
        {".profile", "", "", ".profile", "", false, true, ".profile"},
        {"", "", "", "", "", false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const zelPath path(c.path);
        EXPECT_STREQ(path.m_strRootName.c_str(), c.root.c_str());
        EXPECT_EQ(Joined(path.m_arrDirectories), c.directories);
        EXPECT_STREQ(path.m_strFileName.c_str(), c.fileName.c_str());
        EXPECT_STREQ(path.m_strExtension.c_str(), c.extension.c_str());
        EXPECT_EQ(path.m_bHasExtension, c.hasExtension);
        EXPECT_EQ(path.m_bIsRelative, c.isRelative);
        EXPECT_EQ(std::string(path.GetFullPath().c_str()), c.fullPath);
        // The full path parses back to itself.
        EXPECT_EQ(std::string(zelPath(path.GetFullPath().View()).GetFullPath().c_str()), c.fullPath);
    }
}

TEST(ZelPath, DirectoryAndFileConstructorDropsTheFilesDirectory)
{
    struct Case {
        const char* directory;
        const char* file;
        const char* fullPath;
        bool isRelative;
    };
    // Only the file's last part is kept: "a\b" with "c\d.txt" gives "a\b\d.txt". A ".." file
    // becomes a directory and ends in a separator.
    const Case cases[] = {
        {"a\\b", "c\\d.txt", "a\\b\\d.txt", true},
        {"", "x.txt", "x.txt", true},
        {"D:\\out", "logs", "D:\\out\\logs", false},
        {"C:\\", "x", "C:\\x", false},
        {"dir/", "..", "dir\\..\\", true},
        {"\\\\server\\share", "f.txt", "\\\\server\\share\\f.txt", false},
        {"/abs", "f", "\\abs\\f", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.directory) + " + " + c.file);
        const zelPath path(c.directory, c.file);
        EXPECT_STREQ(path.GetFullPath().c_str(), c.fullPath);
        EXPECT_EQ(path.m_bIsRelative, c.isRelative);
    }
}

TEST(ZelPath, GetDirectoryAndGetFileNameSplitTheFullPath)
{
    const zelPath path("C:\\games\\tex\\wall.tga");
    // The directory part keeps the root and ends in a separator, and the file name joins name and
    // extension.
    EXPECT_STREQ(path.GetDirectory().c_str(), "C:\\games\\tex\\");
    EXPECT_STREQ(path.GetFileName().c_str(), "wall.tga");
    const zelPath unc("\\\\server\\share\\x");
    EXPECT_STREQ(unc.GetDirectory().c_str(), "\\\\server\\share\\");
}

// Damaged forms of the drive, UNC and volume examples: every prefix and every one-byte
// change parse without fault into components that hold no separator.
TEST(ZelPath, EveryPrefixAndOneByteChangeParses)
{
    const std::string examples[] = {
        "C:\\games\\tex\\wall.tga",
        "\\\\server\\share\\dir\\file.txt",
        "\\\\?\\" + kVolume + "\\dir\\file.txt",
    };
    // Replacements are drawn from separators and root punctuation, plus a NUL and two high bytes.
    const char replacements[] = {'\\', '/', ':', '.', '?', '{', '}', 'a', ' ', '\0', '\x80', '\xff'};
    auto check = [](const std::string& text) {
        SCOPED_TRACE(text);
        const zelPath path(text);
        for (const zelStr& directory : path.m_arrDirectories) {
            // An empty directory name would mean a doubled separator was kept as a component.
            EXPECT_FALSE(directory.IsEmpty());
            EXPECT_FALSE(HasSeparator(directory));
        }
        EXPECT_FALSE(HasSeparator(path.m_strFileName));
        EXPECT_FALSE(HasSeparator(path.m_strExtension));
        if (!path.m_bHasExtension) {
            EXPECT_TRUE(path.m_strExtension.IsEmpty());
        }
        const zelStr full = path.GetFullPath();
        EXPECT_GE(full.Length(), path.m_strFileName.Length());
        // The reparse only has to run without fault; its result is not compared.
        const zelPath reparsed(full.View());
        (void)reparsed.GetFullPath();
    };
    for (const std::string& example : examples) {
        // Lengths run from 0 to the full text, so the empty string is among the prefixes.
        for (size_t length = 0; length <= example.size(); ++length)
            check(example.substr(0, length));
        for (size_t i = 0; i < example.size(); ++i) {
            for (char replacement : replacements) {
                std::string changed = example;
                changed[i] = replacement;
                check(changed);
            }
        }
    }
}

namespace {

// Sets the base path (zf_basepath) for one test and puts the old one back.
class BasePathScope {
public:
    explicit BasePathScope(const char* base) : m_old(zf_basepath.GetString(0))
    {
        zf_basepath.Set(base);
    }
    ~BasePathScope() { zf_basepath.Set(m_old.c_str()); }

private:
    std::string m_old;
};

} // namespace

TEST(ResolveBasePath, RelativePathsGoBelowTheBase)
{
    struct Case {
        const char* base;
        const char* path;
        const char* expected;
    };
    // An empty base leaves any path as it is, even "a//b". Paths on another drive or a UNC share
    // are kept. "database.txt" only shares the letters "data", not a whole component, so it goes
    // below the base. "data/x.txt" already starts with the base and comes back unchanged, slashes
    // included. A relative name under "/home/user/game" comes back in backslash form.
    const Case cases[] = {
        {"", "y.txt", "y.txt"},
        {"", "a//b", "a//b"},
        {"C:\\x", "C:\\x\\y.txt", "C:\\x\\y.txt"},
        {"C:\\x", "D:\\y.txt", "D:\\y.txt"},
        {"C:\\x", "y.txt", "C:\\x\\y.txt"},
        {"D:\\data\\", "logs/a.txt", "D:\\data\\logs\\a.txt"},
        {"C:\\x", "\\\\server\\share\\f", "\\\\server\\share\\f"},
        // Below the base only at a component boundary.
        {"data", "database.txt", "data\\database.txt"},
        {"data", "data", "data"},
        {"data", "data/x.txt", "data/x.txt"},
        {"data/", "data/x.txt", "data/x.txt"},
        // A path from the top of the file system is absolute.
        {"/home/user/game", "/tmp/report.txt", "/tmp/report.txt"},
        {"/home/user/game", "assert_0000.txt", "\\home\\user\\game\\assert_0000.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.path);
        // A new scope for each case sets that case's base and restores the old one before the next
        // case.
        BasePathScope scope(c.base);
        EXPECT_STREQ(ResolveBasePath(c.path).c_str(), c.expected);
    }
}
