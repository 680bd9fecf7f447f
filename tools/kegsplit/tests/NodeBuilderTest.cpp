// Finding the program's directory and starting the node builder next to it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "MapTestSupport.h"
#include "NodeBuilder.h"
#include "TestUtil.h"

namespace
{
namespace fs = std::filesystem;

// Takes a plain function pointer, so the lambdas passed in must capture nothing and can reach only
// globals and their own arguments.
std::string Captured(void (*run)())
{
    testing::internal::CaptureStdout();
    run();
    return testing::internal::GetCapturedStdout();
}

TEST(NodeBuilder, ExecutableDirectoryIsCutAtTheLastSeparator)
{
    struct Case
    {
        const char* path;
        const char* directory;
    };
    // The directory is cut at the last '/'; the third case shows that a later '\\' does not move
    // the cut. When a path has no separator, the path itself comes back.
    const Case cases[] = {
        {"/opt/tools dir/kegsplit", "/opt/tools dir"},
        {"C:\\Tools\\kegsplit.exe", "C:\\Tools"},
        {"C:\\Tools/bin\\kegsplit.exe", "C:\\Tools"},  // the last '/' wins over a later '\\'
        {"kegsplit", "kegsplit"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        maptest::NodeBuilderCapture capture(c.path);
        EXPECT_STREQ(GetExecutableDirectory().c_str(), c.directory);
    }
}

TEST(NodeBuilder, RunningProgramsOwnDirectoryHoldsTheTestBinary)
{
    // Without a capture object, the path of the running test program is used.
    const fs::path directory = GetExecutableDirectory().c_str();
    EXPECT_TRUE(fs::is_directory(directory));
    EXPECT_TRUE(fs::exists(directory / "kegsplit_tests") || fs::exists(directory / "kegsplit_tests.exe"));
}

TEST(NodeBuilder, UnknownProgramPathIsReportedAndNothingStarts)
{
    maptest::NodeBuilderCapture capture;
    // The code 13 reappears in the message. Both calls print it, and StartNodeBuilder returns
    // without starting anything.
    capture.failPath(13);
    EXPECT_EQ(Captured([] { EXPECT_STREQ(GetExecutableDirectory().c_str(), ""); }),
              "Unexpected error in GetModuleFileName: 13\n");
    EXPECT_EQ(Captured([] { StartNodeBuilder("./in.wad", "./out.wad"); }),
              "Unexpected error in GetModuleFileName: 13\n");
    EXPECT_TRUE(capture.starts.empty());
}

class NodeBuilderStart : public testing::Test
{
protected:
    // An empty file under the expected program name is enough for the program to count as present.
    void PlaceProgram() { kegtest::WriteFile(programDir / NodeBuilderProgramName, {}); }

    kegtest::ScratchDir scratch;
    // Members are initialized in declaration order, so `scratch` exists before `programDir` is
    // built from it, and the capture's program path then lies in a directory whose name has
    // blanks.
    fs::path programDir = scratch.path() / "tools and more";
    maptest::NodeBuilderCapture capture{(programDir / "kegsplit").string()};
};

TEST_F(NodeBuilderStart, MissingProgramIsNotedForEveryWad)
{
    // The directory exists but holds no program, so each call prints its own note.
    fs::create_directory(programDir);
    EXPECT_EQ(Captured([] {
                  StartNodeBuilder("./dumpfmt/MAP01/MAP01_udmf.wad", "./dumpfmt/MAP01/MAP01.wad");
                  StartNodeBuilder("./dumpfmt/MAP02/MAP02_udmf.wad", "./dumpfmt/MAP02/MAP02.wad");
              }),
              "NB: zdbsp is not installed, nodes were not built for wad file './dumpfmt/MAP01/MAP01_udmf.wad'\n"
              "NB: zdbsp is not installed, nodes were not built for wad file './dumpfmt/MAP02/MAP02_udmf.wad'\n");
    EXPECT_TRUE(capture.starts.empty());
}

TEST_F(NodeBuilderStart, ProgramGetsItsOptionsAndBothWadPaths)
{
    fs::create_directory(programDir);
    PlaceProgram();
    EXPECT_EQ(Captured([] { StartNodeBuilder("./a b/in put.wad", "./a b/out.wad"); }), "");
    ASSERT_EQ(capture.starts.size(), 1u);
    const std::string& program = capture.starts[0].program;
    EXPECT_EQ(fs::path(program), programDir / NodeBuilderProgramName);
    // "-o" and the output path form one argument. Paths with blanks stay single entries, unquoted.
    const std::vector<std::string> argv = {program, "-c", "-X", "-o./a b/out.wad", "./a b/in put.wad"};
    EXPECT_EQ(capture.starts[0].argv, argv);
}

TEST(NodeBuilderStartFailure, IsReportedAsAWarning)
{
    kegtest::ScratchDir scratch;
    kegtest::WriteFile(scratch.path() / NodeBuilderProgramName, {});
    // The false argument makes the recorded start fail; the attempt is still recorded.
    maptest::NodeBuilderCapture capture((scratch.path() / "kegsplit").string(), false);
    EXPECT_EQ(Captured([] { StartNodeBuilder("./x.wad", "./y.wad"); }),
              "Warning: failed to CreateProcess for zdbsp on wad file './x.wad'\n");
    EXPECT_EQ(capture.starts.size(), 1u);
}

// The real process start, on a stand-in program that writes the arguments it got to
// the file named by its -o option.
TEST_F(NodeBuilderStart, RealStartFromADirectoryWithBlanks)
{
    fs::create_directory(programDir);
    fs::copy_file(NODEBUILDER_DOUBLE, programDir / NodeBuilderProgramName);
    capture.useRealStart();
    fs::create_directory("out dir");
    EXPECT_EQ(Captured([] { StartNodeBuilder("./in put.wad", "./out dir/built.wad"); }), "");

    // The program runs on its own, so its output file is polled every 20 ms for up to 20 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists("out dir/built.wad") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists("out dir/built.wad")) << "the stand-in node builder did not run";
    const std::string arguments = kegtest::ReadText("out dir/built.wad");
    const size_t firstLine = arguments.find('\n');
    ASSERT_NE(firstLine, std::string::npos);
    // Compared as paths, so differences in separator style do not matter.
    EXPECT_EQ(fs::path(arguments.substr(0, firstLine)), programDir / NodeBuilderProgramName);
    EXPECT_EQ(arguments.substr(firstLine), "\n-c\n-X\n-o./out dir/built.wad\n./in put.wad\n");
}

TEST(NodeBuilderStartFailure, ProgramThatCannotRunIsReportedAsAWarning)
{
    kegtest::ScratchDir scratch;
    // A directory at the program's name is treated as not installed, so no start is tried.
    fs::create_directory(scratch.path() / NodeBuilderProgramName);  // exists, but not as a file
    maptest::NodeBuilderCapture capture((scratch.path() / "kegsplit").string());
    capture.useRealStart();
    EXPECT_EQ(Captured([] { StartNodeBuilder("./x.wad", "./y.wad"); }),
              "NB: zdbsp is not installed, nodes were not built for wad file './x.wad'\n");

    fs::remove(scratch.path() / NodeBuilderProgramName);
    kegtest::WriteFile(scratch.path() / NodeBuilderProgramName, {'n', 'o', 'p', 'e'});
    // A present file without execute permission passes the existence check, but the start fails
    // and is reported as a warning.
    fs::permissions(scratch.path() / NodeBuilderProgramName, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Captured([] { StartNodeBuilder("./x.wad", "./y.wad"); }),
              "Warning: failed to CreateProcess for zdbsp on wad file './x.wad'\n");
}

TEST(NodeBuilder, WindowsCommandLineSplitsBackIntoTheSameArguments)
{
    struct Case
    {
        std::vector<const char*> argv;
        const char* line;
    };
    // The program name is always quoted. Other arguments are quoted only when empty or when they
    // contain a blank, tab or quote. Backslashes are doubled only where they run into a quote:
    // a\\"b becomes a, four backslashes, an escaped quote, then b.
    const Case cases[] = {
        {{"C:/Program Files/kegsplit/zdbsp.exe", "-c", "-X", "-o./dumpfmt/MAP01/MAP01.wad",
          "./dumpfmt/MAP01/MAP01_udmf.wad"},
         "\"C:/Program Files/kegsplit/zdbsp.exe\" -c -X -o./dumpfmt/MAP01/MAP01.wad ./dumpfmt/MAP01/MAP01_udmf.wad"},
        {{"zdbsp.exe", "-o./out dir/x.wad", "in put.wad"}, "\"zdbsp.exe\" \"-o./out dir/x.wad\" \"in put.wad\""},
        {{"p", ""}, "\"p\" \"\""},
        {{"p", "tab\there"}, "\"p\" \"tab\there\""},
        {{"p", "say \"hi\""}, "\"p\" \"say \\\"hi\\\"\""},
        {{"p", "dir with\\"}, "\"p\" \"dir with\\\\\""},         // a trailing backslash before the closing quote
        {{"p", "a\\\\\"b"}, "\"p\" \"a\\\\\\\\\\\"b\""},            // backslashes before a quote
        {{"p", "C:\\no\\blanks\\"}, "\"p\" C:\\no\\blanks\\"},     // nothing to quote, kept as it is
        {{"p", "a\\b c"}, "\"p\" \"a\\b c\""},                    // a lone backslash stays single
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        std::vector<const char*> argv = c.argv;
        // The argument list given to QuoteCommandLine must end with a null pointer.
        argv.push_back(nullptr);
        EXPECT_STREQ(QuoteCommandLine(argv.data()).c_str(), c.line);
    }
}
}
