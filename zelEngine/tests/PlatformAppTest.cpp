// The application object's portable behaviour, in-process: the command line, the
// user path, the time stamps of the base class's prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FileTree.h"
#include "platform/platformApp.h"
#include "reduda/fileIO/stream.h"

namespace
{
// Puts a command line in place of the test program's own for as long as it lives.
class ScopedArgs
{
public:
    explicit ScopedArgs(const std::vector<const char*>& argv) : m_saved(zelPlatformApp::GetArgs())
    {
        zelPlatformApp::GetArgs().Clear();
        zelPlatformApp::SetArgs(static_cast<int>(argv.size()), argv.data());
    }
    ~ScopedArgs() { zelPlatformApp::GetArgs() = m_saved; }
    ScopedArgs(const ScopedArgs&) = delete;
    ScopedArgs& operator=(const ScopedArgs&) = delete;

private:
    zelArray<zelStr> m_saved;
};

// The base class with what every platform must give, a fixed clock, and its debug
// output recorded.
class RecordingApp final : public zelPlatformApp
{
public:
    [[noreturn]] void Error(const char*) override { std::abort(); }
    int GetProcessorCount() override { return 1; }
    void DebugOut(const char* text) override { m_output += text; }
    void LocalTimeNow(zelLocalTime& out) override
    {
        out = zelLocalTime{};
        out.m_iHour = 7;
        out.m_iMinute = 5;
        out.m_iSecond = 9;
    }

    std::string m_output;
};
}

TEST(ZelPlatformApp, SetArgsKeepsEveryElementAndTurnsNullIntoEmpty)
{
    const std::vector<const char*> argv = {"prog", nullptr, "-x"};
    ScopedArgs args(argv);
    const zelArray<zelStr>& list = zelPlatformApp::GetArgs();
    ASSERT_EQ(list.Length(), 3u);
    EXPECT_STREQ(list[0].c_str(), "prog");
    EXPECT_STREQ(list[1].c_str(), "");
    EXPECT_STREQ(list[2].c_str(), "-x");

    ScopedArgs none({});
    EXPECT_EQ(zelPlatformApp::GetArgs().Length(), 0u);
}

TEST(ZelPlatformApp, CheckParamFoldsAsciiCaseAndSkipsTheProgramPath)
{
    struct Case
    {
        std::vector<const char*> argv;
        const char* name;
        int expected;
    };
    const Case cases[] = {
        {{"prog", "-BasePath", "d"}, "-basepath", 1},
        {{"prog", "x", "-basepath", "-basepath"}, "-BASEPATH", 2},
        {{"-basepath"}, "-basepath", 0},
        {{"-basepath", "-other"}, "-basepath", 0},
        {{}, "-basepath", 0},
        {{"prog", "-basepathx"}, "-basepath", 0},
        // Only 'A' to 'Z' fold: bytes above 0x7f are compared as they are.
        {{"prog", "-\xC3\x84"}, "-\xC3\xA4", 0},
        {{"prog", "-\xC3\x84"}, "-\xC3\x84", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" among ") + std::to_string(c.argv.size()) + " arguments");
        ScopedArgs args(c.argv);
        EXPECT_EQ(zelPlatformApp::Get().CheckParam(c.name), c.expected);
    }
}

TEST(ZelPlatformApp, UserPathIsTheFullPathOfTheSwitchValue)
{
    struct Case
    {
        std::vector<const char*> argv;
        const char* expected;
    };
    const Case cases[] = {
        {{"prog", "-userpath", "out/logs"}, "out\\logs"},
        {{"prog", "-userpath", "D:\\out\\logs"}, "D:\\out\\logs"},
        {{"prog", "-userpath", "logs.txt"}, "logs.txt"},
        {{"prog", "-userpath"}, ""},
        {{"prog", "-userpath", "-stdout"}, ""},
        {{"prog", "-other", "x"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.size() > 2 ? c.argv[2] : "(no value)");
        ScopedArgs args(c.argv);
        RecordingApp app;
        app.PreInit();
        EXPECT_STREQ(app.GetUserPath().c_str(), c.expected);
    }
}

TEST(ZelPlatformApp, TimestampPrintStampsOnlyTheStartOfALine)
{
    ScopedArgs args({"prog"});
    RecordingApp app;
    // Whatever printed before, a text with a line end leaves the next one at a line start.
    app.TimestampPrint("\n");
    struct Case
    {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"one", "07:05:09: one"},
        {" two\n", " two\n"},
        {"three\r\n", "07:05:09: three\r\n"},
        {"a\nb", "07:05:09: a\nb"},
        {"c", "07:05:09: c"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        app.m_output.clear();
        app.TimestampPrint(c.text);
        EXPECT_EQ(app.m_output, c.expected);
    }
}

TEST(ZelPlatformApp, BaseOutputsGoThroughTheTimeStamp)
{
    ScopedArgs args({"prog"});
    RecordingApp app;
    app.TimestampPrint("\n");
    app.m_output.clear();
    app.Print("p\n");
    app.Warning("w\n");
    app.CPrint(zelColorRed, "c\n");
    // "developer" reads false until console variables exist.
    app.DevPrint("d\n");
    EXPECT_EQ(app.m_output, "07:05:09: p\n07:05:09: w\n07:05:09: c\n");
}

TEST(ZelPlatformApp, FormatLineEndsTheTextWithANewline)
{
    EXPECT_STREQ(zelPlatformApp::FormatLineToPrintBuffer("listcmds"), "listcmds\n");
}

TEST(ZelPlatformApp, FormatToPrintBufferGivesTheFullLengthAndWritesNoMoreThanTheBuffer)
{
    const std::string longText(5000, 'y');
    const zelPlatformApp::FormatResult result =
        zelPlatformApp::FormatToPrintBuffer("{}", fmt::make_format_args(longText));
    EXPECT_EQ(result.m_uSize, 5000u);
    const char* start = zelPlatformApp::FormatLineToPrintBuffer("");
    EXPECT_EQ(result.m_pEnd, start + zelPlatformApp::PrintBufferSize);
}

TEST(ZelPlatformApp, OpenUserFileWritesInTheUserDirectoryAndReplacesTheHeldStream)
{
    FileTree tree;
    const std::filesystem::path saved = std::filesystem::current_path();
    // The user directory is "./": the working folder.
    std::filesystem::current_path(tree.Native(""));
    zelUniquePtr<zelFileHandle> owner;
    zelPlatformApp::Get().OpenUserFile(owner, "user.log");
    ASSERT_TRUE(owner);
    EXPECT_TRUE(owner->Write("first", 5, nullptr));
    // Opening again closes the stream held before and truncates the file.
    zelPlatformApp::Get().OpenUserFile(owner, "user.log");
    ASSERT_TRUE(owner);
    EXPECT_TRUE(owner->Write("two", 3, nullptr));
    owner.Reset();
    EXPECT_EQ(tree.Read("user.log"), "two");
    // A folder in the way: no stream, and the one held before is gone too.
    std::filesystem::create_directory(tree.Native("taken.log"));
    zelPlatformApp::Get().OpenUserFile(owner, "user.log");
    ASSERT_TRUE(owner);
    zelPlatformApp::Get().OpenUserFile(owner, "taken.log");
    EXPECT_FALSE(owner);
    std::filesystem::current_path(saved);
}
