// zel_probe with a terminal as its standard output: colours, and "-stdout" giving an
// active real console with its announcement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProbeRun.h"

// Each case runs the probe on a pseudo-terminal. Only alpha 255 with exactly one channel at 255
// gets a coloured marker: red 91, green 92, blue 94. Half alpha (128) or a mix such as 255,255,0
// gives the plain "..." marker. "-warn" and "-dev" colour their markers too, and "-print" puts
// only a space before the text.
TEST(ZelProbeTerminal, ColourShowsOnlyForTheExactColours)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string expected;
    };
    const Case cases[] = {
        {{"-cprint", "255", "0", "0", "255", "r\n"}, "\x1b[91m...\x1b[0m r\n"},
        {{"-cprint", "0", "255", "0", "255", "g"}, "\x1b[92m...\x1b[0m g"},
        {{"-cprint", "0", "0", "255", "255", "b"}, "\x1b[94m...\x1b[0m b"},
        {{"-cprint", "255", "0", "0", "128", "half"}, "... half"},
        {{"-cprint", "255", "255", "0", "255", "yellowish"}, "... yellowish"},
        {{"-warn", "w\n"}, "\x1b[93m!!!\x1b[0m w\n"},
        {{"-dev", "d"}, "\x1b[92m...\x1b[0m d"},
        {{"-print", "plain"}, " plain"},
    };
    for (const Case& c : cases) {
        // The switch and its last argument, the printed text, name the failing case.
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const zelProbeResult result = RunProbe(c.args, zelProbeOutput::Terminal);
        ASSERT_TRUE(result.m_bStarted) << DescribeProbeRun(result);
        EXPECT_EQ(result.m_iExitCode, 0) << DescribeProbeRun(result);
        // Every output begins with the probe's banner. The terminal was opened without OPOST, so
        // each "\n" arrives as written and not as "\r\n".
        EXPECT_EQ(result.m_output, ProbeBanner + c.expected);
    }
}

// The dedicated-console announcement comes before the banner. Then the console reports itself as
// active and real, not failed, and the "-write" bytes follow unchanged.
TEST(ZelProbeTerminal, StdoutSwitchMakesTheTerminalAnActiveConsole)
{
    const zelProbeResult result =
        RunProbe({"-stdout", "-console", "-write", "raw bytes\n"}, zelProbeOutput::Terminal);
    ASSERT_TRUE(result.m_bStarted) << DescribeProbeRun(result);
    EXPECT_EQ(result.m_iExitCode, 0) << DescribeProbeRun(result);
    EXPECT_EQ(result.m_output, " Dedicated console initialized\n" + ProbeBanner +
                                   " console: active 1 failed 0 real 1\nraw bytes\n");
}

TEST(ZelProbeTerminal, ErrorIsRedOnATerminal)
{
    // The "\n" is written to the master side, which reaches the child's standard input on the
    // terminal. The child must end by SIGABRT after printing ERR in red (91).
    const zelProbeResult result = RunProbe({"-fail", "bad\n"}, zelProbeOutput::Terminal, "\n");
    ASSERT_TRUE(result.m_bStarted) << DescribeProbeRun(result);
    EXPECT_TRUE(result.m_bAborted) << DescribeProbeRun(result);
    EXPECT_EQ(result.m_output, ProbeBanner + "\x1b[91mERR\x1b[0m bad\n");
}

// Traced: "a", "b", then DEL erases "b", "c", and "\r" ends the line, giving "ac".
TEST(ZelProbeTerminal, ReadLineTakesTypedKeysWithTheTerminalsErase)
{
    // The terminal's erase key (DEL) is the console's backspace; Enter ends the line.
    const zelProbeResult result = RunProbe({"-stdout", "-readline"}, zelProbeOutput::Terminal, "ab\x7f" "c\r");
    ASSERT_TRUE(result.m_bStarted) << DescribeProbeRun(result);
    EXPECT_EQ(result.m_iExitCode, 0) << DescribeProbeRun(result);
    const std::string end = " line: ac\n";
    // Without this check, a shorter output would make the start of substr wrap around and throw.
    // Only the end is compared, because nothing before it is pinned down here.
    ASSERT_GE(result.m_output.size(), end.size()) << result.m_output;
    EXPECT_EQ(result.m_output.substr(result.m_output.size() - end.size()), end) << result.m_output;
}
