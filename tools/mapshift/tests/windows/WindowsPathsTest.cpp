// On Windows, mapshift takes every path (command line, script, directory listing) as
// UTF-8 and opens it through UTF-16; a path whose bytes are not valid UTF-8 is read in
// the system's ANSI code page, so an old script in that code page still works.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "MapDriver.h"
#include "MapTestFixture.h"
#include "PngFixture.h"
#include "ScriptReader.h"
#include "SmallMap.h"
#include "TextureScales.h"

using namespace maptest;
namespace fs = std::filesystem;

namespace
{
std::string Utf8(const std::wstring& text)
{
    const std::u8string bytes = fs::path(text).u8string();
    return std::string(bytes.begin(), bytes.end());
}

// The text in the ANSI code page; fails the test when that code page cannot hold it.
std::string AnsiCodePage(const std::wstring& text)
{
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, &lossy);
    std::string bytes(size_t(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, bytes.data(), size, nullptr, &lossy);
    bytes.resize(bytes.size() - 1);
    EXPECT_FALSE(lossy) << "the ANSI code page " << GetACP() << " has no form of the test's name";
    return bytes;
}

// The small map's WAD and script (and its PNGs under ./hiRes/Hi/) under a wide name.
void WriteSmallMapAs(const std::wstring& wideBase)
{
    WriteSmallMap(".", "plain");
    fs::rename("plain.wad", wideBase + L".wad");
    fs::rename("plain.scrpt", wideBase + L".scrpt");
}

struct Name
{
    const char* what;
    std::wstring wide;
    bool codePage;   // given in the ANSI code page, else in UTF-8
};

// Letters of the Latin-1 range (which code page 1252 holds too), and one beyond it.
const Name Names[] = {
    {"UTF-8, beyond the code page", L"Kärte ŝ", false},
    {"UTF-8", L"Kärte", false},
    {"code page", L"Kärte", true},
};

std::string Given(const Name& name, const std::wstring& text)
{
    return name.codePage ? AnsiCodePage(text) : Utf8(text);
}

class WindowsPaths : public MapTest
{
};
}

TEST_F(WindowsPaths, MapsOfAnyNameConvert)
{
    for (const Name& name : Names)
    {
        SCOPED_TRACE(name.what);
        WriteSmallMapAs(name.wide);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(ConvertMap(Given(name, name.wide).c_str(), nullptr));
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(fs::exists(name.wide + L"_udmf.wad"));
        fs::remove(name.wide + L"_udmf.wad");
    }
}

TEST_F(WindowsPaths, ScriptsNameTexturesInUtf8OrTheCodePage)
{
    for (const Name& name : Names)
    {
        SCOPED_TRACE(name.what);
        ClearMapTables();
        ASSERT_TRUE(WritePng(fs::path("hiRes") / "Hi" / "plain.png", 96, 48));
        fs::rename(fs::path("hiRes") / "Hi" / "plain.png", fs::path("hiRes") / "Hi" / (name.wide + L".png"));
        WriteText("map.scrpt", ">ARTHI :Art:Hi:\n>ARTARRAY\nWALL1 \"" + Given(name, name.wide) + "\"\n");
        ASSERT_TRUE(ReadScript("map.scrpt"));
        ASSERT_TRUE(CacheTextureSize("WALL1"));
        const TextureSize size = GetTextureSize("WALL1");
        EXPECT_EQ(size.width, 96);
        EXPECT_EQ(size.height, 48);
    }
}

// Names from the listing come back as UTF-8, and every path printed uses one
// separator, whichever the directory was given with.
TEST_F(WindowsPaths, DirectoryModeListsNamesAsUtf8WithOneSeparator)
{
    fs::create_directories(L"maps ŝ\\sub");
    WriteSmallMap(fs::path(L"maps ŝ\\sub"), "plain");
    fs::rename(L"maps ŝ\\sub\\plain.wad", L"maps ŝ\\sub\\Kärte ŝ.wad");
    fs::rename(L"maps ŝ\\sub\\plain.scrpt", L"maps ŝ\\sub\\Kärte ŝ.scrpt");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ConvertDirectory(Utf8(L"maps ŝ/sub").c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              Utf8(L"Converting \"maps ŝ\\sub\\Kärte ŝ.wad\" to \"maps ŝ\\sub\\Kärte ŝ_udmf.wad\"\n"));
    EXPECT_TRUE(fs::exists(L"maps ŝ\\sub\\Kärte ŝ_udmf.wad"));
}

namespace
{
// Runs mapshift.exe with the command line given, its standard output in a file; gives
// the exit code and that output (CR LF read as LF).
struct ProgramRun
{
    DWORD exitCode = 1;
    std::string output;
};

ProgramRun RunMapshift(const std::wstring& arguments)
{
    ProgramRun run;
    const fs::path outputPath = fs::current_path() / "mapshift-output.txt";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE output = CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(output, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
    std::wstring commandLine = L"\"" + fs::path(MAPSHIFT_EXE).wstring() + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    const DWORD startError = started ? ERROR_SUCCESS : GetLastError();
    EXPECT_TRUE(started) << "CreateProcessW failed: error " << startError;
    if (started)
    {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(output);
    const std::string raw = ReadText(outputPath);
    for (size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
            run.output += raw[i];
    fs::remove(outputPath);
    return run;
}
}

// The command line arrives in UTF-16; the ANSI argv would have lost the letters beyond
// the code page. Names with a letter of the code page (ü), one beyond it (ŝ) and a CJK
// letter, relative and absolute: the program prints and writes what the in-process
// conversion of the same UTF-8 names does.
TEST_F(WindowsPaths, CommandLineArgumentsKeepEveryLetter)
{
    for (const std::wstring letter : {L"ü", L"ŝ", L"地"})
    {
        const std::wstring map = L"Karte " + letter, output = L"Ausgabe " + letter;
        WriteSmallMapAs(map);
        for (const fs::path& folder : {fs::path(), fs::current_path()})
        {
            const std::wstring mapPath = (folder / map).wstring(), outputPath = (folder / output).wstring();
            SCOPED_TRACE(Utf8(mapPath));
            testing::internal::CaptureStdout();
            const bool convertedInProcess = ConvertMap(Utf8(mapPath).c_str(), Utf8(outputPath).c_str());
            const std::string printed = testing::internal::GetCapturedStdout();
            ASSERT_TRUE(convertedInProcess);
            const Bytes converted = ReadBytes(output + L".wad");
            fs::remove(output + L".wad");

            const ProgramRun run = RunMapshift(L"\"" + mapPath + L"\" \"" + outputPath + L"\"");
            EXPECT_EQ(run.exitCode, 0u);
            EXPECT_EQ(run.output, printed);
            EXPECT_EQ(ReadBytes(output + L".wad"), converted);
            fs::remove(output + L".wad");
        }
    }
}
