// The Windows entries of the platform tables, where they differ from POSIX: UTF-8
// paths reach the wide-character calls as UTF-16, and the exits show a message box
// instead of writing to the console.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Platform.h"
#include "TestUtil.h"

namespace fs = std::filesystem;

namespace
{
std::string ReadBack(const char* path)
{
    std::string text;
    if (FILE* file = openFile(path, "rb"))
    {
        char buffer[256];
        text.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
        std::fclose(file);
    }
    return text;
}
}

// A narrow call would read the UTF-8 bytes in the ANSI code page and create a file of
// another name; the name on disk must be the UTF-16 form of the UTF-8 text.
TEST(WindowsFiles, Utf8PathsNameTheSameFileInUtf16)
{
    struct Case
    {
        const char* utf8;
        const wchar_t* wide;
    };
    const Case cases[] = {
        {"plain.bin", L"plain.bin"},
        {"Gr\xC3\xBC\xC3\x9F" "e.bin", L"Gr\u00FC\u00DFe.bin"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.wad", L"\u65E5\u672C.wad"},
        {"\xF0\x9F\x8E\xAE.raw", L"\U0001F3AE.raw"},  // beyond 16 bits: a surrogate pair
        {"d\xC3\xA9j\xC3\xA0/\xC3\xA9t\xC3\xA9.png", L"d\u00E9j\u00E0/\u00E9t\u00E9.png"},
    };
    kegtest::ScratchDir dir;
    ASSERT_TRUE(makeDirectory("d\xC3\xA9j\xC3\xA0"));
    EXPECT_TRUE(fs::is_directory(fs::path(L"d\u00E9j\u00E0")));
    EXPECT_TRUE(isDirectory("d\xC3\xA9j\xC3\xA0"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.utf8);
        FILE* file = openFile(c.utf8, "wb");
        ASSERT_NE(file, nullptr);
        std::fputs(c.utf8, file);
        std::fclose(file);

        EXPECT_TRUE(fs::is_regular_file(fs::path(c.wide)));
        EXPECT_TRUE(fileExists(c.utf8));
        EXPECT_FALSE(isDirectory(c.utf8));
        EXPECT_EQ(ReadBack(c.utf8), c.utf8);
    }
}

// Text that is not UTF-8 names no file: a lenient conversion would put U+FFFD in its
// place and write somewhere the caller never asked for.
TEST(WindowsFiles, PathsThatAreNotUtf8AreRefused)
{
    kegtest::ScratchDir dir;
    for (const char* path : {"bad\xFF.bin", "cut\xC3", "\xE6\x97.txt"})
    {
        SCOPED_TRACE(testing::PrintToString(path));
        EXPECT_EQ(openFile(path, "wb"), nullptr);
        EXPECT_FALSE(makeDirectory(path));
        EXPECT_FALSE(fileExists(path));
        EXPECT_FALSE(isDirectory(path));
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(WindowsFiles, MakeDirectoryAcceptsAnExistingDirectoryButCreatesOneLevelOnly)
{
    struct Case
    {
        const char* path;
        bool result;
    };
    const Case cases[] = {
        {"\xC3\x84rger", true},
        {"\xC3\x84rger", true},               // exists already
        {"\xC3\x84rger\\sounds", true},       // its parent exists now
        {"fehlt/\xC3\x84rger", false},        // a missing parent is not created
    };
    kegtest::ScratchDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(makeDirectory(c.path), c.result);
    }
    EXPECT_TRUE(fs::is_directory(fs::path(L"\u00C4rger\\sounds")));
    EXPECT_FALSE(fs::exists("fehlt"));
}

// The exits end the process with their exit code and write nothing to the console:
// the message goes to a message box only (which returns at once where no display is).
TEST(WindowsExits, EndTheProcessWithTheirCodeAndWriteNothingToTheConsole)
{
    struct Case
    {
        const char* mode;
        int exitCode;
        std::string asked;  // caption, error flag and text handed to askMessageBox
    };
    const Case cases[] = {
        {"fatal", -1, "kegsplit\n1\nprobe: fatal 7"},
        {"declined", -1, "kegsplit\n1\nprobe: declined 7"},
        {"info", 0, "kegsplit\n0\nprobe: info 7"},
        {"long", -1, "kegsplit\n1\n" + std::string(1023, 'x')},
    };
    kegtest::ScratchDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        const kegtest::RunResult run =
            kegtest::RunProgram(std::string("'") + FATAL_PROBE_EXE + "' " + c.mode + " asked.txt");
        EXPECT_EQ(run.exitCode, c.exitCode) << kegtest::ExitCodeText(run.exitCode);
        EXPECT_EQ(run.exitCode & 0xFF, c.exitCode & 0xFF);  // what a POSIX parent sees
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(kegtest::ReadText("asked.txt"), c.asked);
    }
}
