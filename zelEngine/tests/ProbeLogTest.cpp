// The engine's own log in zel_probe: Init writes "zelengine.log" in the working
// directory with the lines held since start-up, -setvar log_separateLogfile 1 gives the
// channels their files, Shutdown closes them, and a fatal error leaves the file ending at
// the last line written.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "FileTree.h"
#include "LogTestKit.h"
#include "ProbeRun.h"

namespace
{
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Every line of a log file in the log's shape; the lines without their times.
std::vector<std::string> LogFileLines(const std::string& text)
{
    static const std::regex shape(R"(^\d\d:\d\d:\d\d (ERROR|WARN|INFO|DEBUG|TRACE) \[[a-z]+\] \([^()]+\) - .*$)");
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "the file ends inside a line";
    std::vector<std::string> lines = SplitLines(text);
    for (std::string& line : lines) {
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
        line = line.size() > 9 ? line.substr(9) : line;
    }
    return lines;
}

// The probe started in the test folder, so that its log files land there.
zelProbeResult RunProbeIn(const FileTree& tree, const std::vector<std::string>& args, const std::string& input = "")
{
    ScopedCurrentDir inTree(tree.Native());
    return RunProbe(args, zelProbeOutput::Pipe, input);
}

// Whether the lines hold the expected ones one after the other.
bool ContainsRun(const std::vector<std::string>& lines, const std::vector<std::string>& run)
{
    return std::search(lines.begin(), lines.end(), run.begin(), run.end()) != lines.end();
}

const std::string kWriter = "({anonymous}::WriteLogLine)";
}

TEST(ZelProbeLog, InitWritesTheHeldLinesThenLogsUntilShutdown)
{
    FileTree tree;
    const zelProbeResult result = RunProbeIn(
        tree, {"-log", "zel", "early\n", "-loginit", "-log", "cvar", "mid\n", "-logshutdown", "-log", "zel", "late\n"});
    ASSERT_TRUE(result.m_bStarted) << DescribeProbeRun(result);
    EXPECT_EQ(result.m_iExitCode, 0) << DescribeProbeRun(result);

    // Whatever the engine logged during start-up comes first, oldest first.
    const std::vector<std::string> file = LogFileLines(tree.Read("zelengine.log"));
    const std::vector<std::string> expectedEnd = {
        "INFO [zel] " + kWriter + " - early",
        "INFO [zel] (zelLogImpl::Init) - Logging Initialized",
        "INFO [cvar] " + kWriter + " - mid",
        "INFO [zel] (zelLogImpl::Shutdown) - Shutting down logging",
    };
    ASSERT_GE(file.size(), expectedEnd.size());
    EXPECT_EQ(std::vector<std::string>(file.end() - static_cast<std::ptrdiff_t>(expectedEnd.size()), file.end()),
              expectedEnd);
    // Without log_separateLogfile the channels have no files.
    EXPECT_FALSE(tree.Exists("zeldefault.log"));
    EXPECT_FALSE(tree.Exists("zelcvar.log"));
    EXPECT_FALSE(tree.Exists("zelfile.log"));

    // The console shows the same lines, then the line after Shutdown.
    std::vector<std::string> console;
    for (const std::string& line : SplitLines(result.m_output))
        if (line.find(" - ") != std::string::npos)
            console.push_back(line.substr(9));
    std::vector<std::string> expectedConsole(file.begin(), file.end());
    expectedConsole.push_back("INFO [zel] " + kWriter + " - late");
    ASSERT_GE(console.size(), expectedConsole.size());
    console.resize(expectedConsole.size());
    EXPECT_EQ(console, expectedConsole);
}

TEST(ZelProbeLog, SeparateLogfileGivesEachChannelItsFile)
{
    FileTree tree;
    const zelProbeResult result =
        RunProbeIn(tree, {"-setvar", "log_separateLogfile", "1", "-loginit", "-log", "zel", "z\n", "-log", "cvar",
                          "c\n", "-log", "file", "f\n"});
    ASSERT_TRUE(result.m_bStarted) << DescribeProbeRun(result);
    EXPECT_EQ(result.m_iExitCode, 0) << DescribeProbeRun(result);
    // No Shutdown: the log's end at process exit flushes and closes the files.
    struct Case
    {
        const char* file;
        std::string line;
    };
    const Case cases[] = {
        {"zeldefault.log", "INFO [zel] " + kWriter + " - z"},
        {"zelcvar.log", "INFO [cvar] " + kWriter + " - c"},
        {"zelfile.log", "INFO [file] " + kWriter + " - f"},
    };
    const std::vector<std::string> mainFile = LogFileLines(tree.Read("zelengine.log"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(tree.Exists(c.file));
        const std::vector<std::string> lines = LogFileLines(tree.Read(c.file));
        EXPECT_TRUE(ContainsRun(lines, {c.line}));
        EXPECT_TRUE(ContainsRun(mainFile, {c.line}));
        // Only the channel's own lines.
        const std::string tag = c.line.substr(c.line.find('['), c.line.find(']') + 1 - c.line.find('['));
        for (const std::string& line : lines)
            EXPECT_NE(line.find(" " + tag + " "), std::string::npos) << line;
    }
}

TEST(ZelProbeLog, WriteFmtCutsTextAt4095Bytes)
{
    FileTree tree;
    const zelProbeResult result =
        RunProbeIn(tree, {"-loginit", "-log", "zel", std::string(5000, 'x'), "-log", "zel", "\n"});
    ASSERT_TRUE(result.m_bStarted) << DescribeProbeRun(result);
    const std::vector<std::string> file = LogFileLines(tree.Read("zelengine.log"));
    // 4095 characters: eight lines broken after 510, and 15 that the next write ends.
    std::vector<std::string> expected(8, "INFO [zel] " + kWriter + " - " + std::string(510, 'x'));
    expected.push_back("INFO [zel] " + kWriter + " - " + std::string(15, 'x'));
    EXPECT_TRUE(ContainsRun(file, expected));
}

TEST(ZelProbeLog, FatalEndsLeaveTheFileAtTheLastLineWritten)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string messageStart;
    };
    const Case cases[] = {
        {{"-loginit", "-log", "zel", "last\n", "-fail", "boom\n"}, "ERR boom\n"},
        {{"-loginit", "-log", "zel", "last\n", "-logbadformat"}, "ERR Exception caught during zelLog::WriteFmt: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        FileTree tree;
        // Error waits for one character of standard input before it aborts.
        const zelProbeResult result = RunProbeIn(tree, c.args, "\n");
        ASSERT_TRUE(result.m_bStarted) << DescribeProbeRun(result);
        EXPECT_TRUE(result.m_bAborted) << DescribeProbeRun(result);
        EXPECT_NE(result.m_output.find(c.messageStart), std::string::npos) << result.m_output;
        const std::vector<std::string> file = LogFileLines(tree.Read("zelengine.log"));
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(file.back(), "INFO [zel] " + kWriter + " - last");
    }
}
