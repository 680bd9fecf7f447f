// The Windows directory listing, where it differs from POSIX: the search pattern it
// builds, and names that reach it as UTF-16 and leave it as UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DirListing.h"
#include "Platform.h"
#include "TestUtil.h"
#include "qstring.h"
#include "windows/WindowsPath.h"

namespace fs = std::filesystem;

namespace
{
std::vector<std::string> ListAll(const char* path)
{
    std::vector<std::string> names;
    DirListing* listing = Platform.openDir(path);
    if (listing == nullptr)
        return names;
    while (DirEntry* entry = Platform.readDir(listing))
        names.push_back(Platform.entryName(entry));
    Platform.closeDir(listing);
    return names;
}

std::string CurrentDirectory()
{
    return WideToUtf8(fs::current_path().c_str());
}
}

// Sorted by the bytes of the UTF-8 names, as on every platform, so that output built
// from a listing does not depend on the machine.
TEST(WindowsDirListing, ListsNonAsciiNamesAsUtf8SortedByTheirBytes)
{
    kegtest::ScratchDir dir;
    const fs::path folder(L"Daten-\u00E4");
    fs::create_directory(folder);
    // The system's own order ignores case and differs for '_': "a" before "B.txt" and "_x".
    for (const wchar_t* name : {L"_x", L"B.txt", L"\u00C4.txt", L"a", L"\u65E5.txt"})
        kegtest::WriteFile(folder / name, {1});
    fs::create_directory(folder / L"\u00DF");

    const std::vector<std::string> expected = {
        ".", "..", "B.txt", "_x", "a", "\xC3\x84.txt", "\xC3\x9F", "\xE6\x97\xA5.txt",
    };
    for (const char* path : {"Daten-\xC3\xA4", "Daten-\xC3\xA4/", "Daten-\xC3\xA4\\"})
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(ListAll(path), expected);
    }
}

// The pattern is the absolute path, one separator, and "*": a path that already ends
// in a separator gets no second one. The working directory has a name outside every
// ANSI code page, which a narrow call would lose on the way to the absolute path.
TEST(WindowsDirListing, SearchPatternHasOneSeparatorBeforeTheStar)
{
    kegtest::ScratchDir dir;
    fs::create_directory(L"\u65E5\u672C");
    fs::current_path(L"\u65E5\u672C");
    const std::string here = CurrentDirectory();
    ASSERT_NE(here.find("\xE6\x97\xA5\xE6\x9C\xAC"), std::string::npos);
    struct Case
    {
        const char* path;
        std::string pattern;
    };
    const Case cases[] = {
        {"sub", here + "\\sub\\*"},
        {"sub/", here + "\\sub\\*"},
        {"sub\\", here + "\\sub\\*"},
        {"a/b/../sub", here + "\\a\\sub\\*"},
        {"\xC3\xA4rger", here + "\\\xC3\xA4rger\\*"},
        {"C:\\", "C:\\*"},
        {"C:/", "C:\\*"},
        {"C:\\Windows", "C:\\Windows\\*"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        qstring pattern;
        ASSERT_TRUE(MakeSearchPattern(c.path, pattern));
        EXPECT_STREQ(pattern.c_str(), c.pattern.c_str());
    }
}

// A path whose absolute form does not fit MAX_PATH is refused rather than listed as the
// bare "*" of the current directory.
TEST(WindowsDirListing, RefusesAPathTooLongToMakeAbsolute)
{
    kegtest::ScratchDir dir;
    const std::string tooLong(300, 'x');
    qstring pattern;
    EXPECT_FALSE(MakeSearchPattern(tooLong.c_str(), pattern));
    EXPECT_TRUE(pattern.empty());
}
