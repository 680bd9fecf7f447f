// zel_probe run as a program: the print family's exact bytes, the command line's paths,
// the console switch and the fatal path, with its output sent to a pipe or a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileTree.h"
#include "LogTestKit.h"
#include "ProbeRun.h"

namespace
{
// Joins the arguments with spaces to name a case in SCOPED_TRACE, cutting each one to 40
// characters. A 5000-character argument therefore adds only 40 characters to the trace.
std::string Describe(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& arg : args)
        text += (text.empty() ? "" : " ") + arg.substr(0, 40);
    return text;
}
}

// Each case starts a new probe, sends its output to a pipe and expects the start-up lines followed
// by exactly the listed bytes.
TEST(ZelProbe, PrintFamilyWritesExactBytes)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string expected; // after the start-up lines
    };
    // The prefixes show which call wrote the text: a space for -print, "!!! " for -warn and "... "
    // for -cprint and -dev. The "{}" in -print's text comes out literally. -repeat 4096 gives the
    // same 4095 x's as 4095, so one write keeps at most 4095 characters. After the cut, -print
    // starts again with its own prefix. CheckParam gives 2 for both spellings: the position of
    // "-basepath" after the program name and the first "-param".
    const Case cases[] = {
        {{"-print", "a {} b\n"}, " a {} b\n"},
        {{"-print", "no newline", "-print", "x"}, " no newline x"},
        {{"-warn", "careful"}, "!!! careful"},
        // Colours only on a terminal: through a pipe each prefix is plain.
        {{"-cprint", "255", "0", "0", "255", "red\n"}, "... red\n"},
        {{"-cprint", "1", "2", "3", "4", "other\n"}, "... other\n"},
        {{"-dev", "d"}, "... d"},
        {{"-repeat", "4095"}, " " + std::string(4095, 'x')},
        {{"-repeat", "4096"}, " " + std::string(4095, 'x')},
        {{"-repeat", "5000", "-print", "after"}, " " + std::string(4095, 'x') + " after"},
        {{"-param", "-basepath", "-param", "-BASEPATH"}, " CheckParam -basepath: 2\n CheckParam -BASEPATH: 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.args));
        const zelProbeResult result = RunProbe(c.args, zelProbeOutput::Pipe);
        ASSERT_TRUE(result.m_bStarted) << DescribeProbeRun(result);
        EXPECT_TRUE(result.m_bExited) << DescribeProbeRun(result);
        EXPECT_EQ(result.m_iExitCode, 0) << DescribeProbeRun(result);
        // The comparison is exact, so a trailing newline or any extra line fails the case.
        EXPECT_EQ(result.m_output, ProbeBanner + c.expected);
    }
}

TEST(ZelProbe, SwitchesGiveTheBaseAndUserPaths)
{
    // This run has no -basepath, and its base path becomes the expected value in the later cases.
    const zelProbeResult own = RunProbe({"-paths"}, zelProbeOutput::Pipe);
    ASSERT_TRUE(own.m_bStarted) << DescribeProbeRun(own);
    // Without "-basepath" the base path is the probe's own folder, with the engine's
    // separator and a trailing one.
    const std::string basePrefix = ProbeBanner + " base path: ";
    ASSERT_EQ(own.m_output.compare(0, basePrefix.size(), basePrefix), 0) << own.m_output;
    // Takes the text after "base path: " up to the first newline.
    const std::string ownBase = own.m_output.substr(basePrefix.size(), own.m_output.find('\n', basePrefix.size()) - basePrefix.size());
    EXPECT_GE(ownBase.size(), 7u);
    // When the path is shorter than 7, the ternary makes substr start at 0, so the check fails
    // instead of substr throwing out_of_range.
    EXPECT_EQ(ownBase.substr(ownBase.size() < 7 ? 0 : ownBase.size() - 7), "\\probe\\");

    struct Case
    {
        std::vector<std::string> args;
        std::string basePath;
        std::string userPath;
    };
    // A switch given last with no value leaves its path at the default. A following word that
    // starts with '-' is not taken as the value: "-userpath -paths" still runs -paths with an
    // empty user path. Forward slashes in a relative user path turn into backslashes.
    const Case cases[] = {
        {{"-basepath", "data\\x", "-paths"}, "data\\x", ""},
        {{"-BasePath", "data", "-paths"}, "data", ""},
        {{"-paths", "-basepath"}, ownBase, ""},
        {{"-userpath", "out/logs", "-paths"}, ownBase, "out\\logs"},
        {{"-userpath", "D:\\out\\logs", "-paths"}, ownBase, "D:\\out\\logs"},
        {{"-userpath", "-paths"}, ownBase, ""},
        {{"-paths", "-userpath"}, ownBase, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.args));
        const zelProbeResult result = RunProbe(c.args, zelProbeOutput::Pipe);
        ASSERT_TRUE(result.m_bStarted) << DescribeProbeRun(result);
        EXPECT_EQ(result.m_iExitCode, 0) << DescribeProbeRun(result);
        EXPECT_EQ(result.m_output,
                  ProbeBanner + " base path: " + c.basePath + "\n user path: " + c.userPath + "\n");
    }
}

TEST(ZelProbe, ConsoleSwitchFailsOnAFileOrPipe)
{
    struct Case
    {
        zelProbeOutput output;
        std::vector<std::string> args;
        std::string expected;
    };
    // With "-stdout" given before or after -console, in any letter case, "failed" turns to 1. The
    // "lost" text from -write never appears in the output.
    const Case cases[] = {
        {zelProbeOutput::Pipe, {"-console", "-write", "lost"}, " console: active 0 failed 0 real 0\n"},
        {zelProbeOutput::File, {"-console", "-write", "lost"}, " console: active 0 failed 0 real 0\n"},
        // No announcement, and writes go nowhere.
        {zelProbeOutput::Pipe, {"-stdout", "-console", "-write", "lost"}, " console: active 0 failed 1 real 0\n"},
        {zelProbeOutput::File, {"-console", "-STDOUT", "-write", "lost"}, " console: active 0 failed 1 real 0\n"},
    };
    for (const Case& c : cases) {
        // The same arguments appear for both outputs, so the trace also names the output.
        SCOPED_TRACE(Describe(c.args) + (c.output == zelProbeOutput::Pipe ? " to a pipe" : " to a file"));
        const zelProbeResult result = RunProbe(c.args, c.output);
        ASSERT_TRUE(result.m_bStarted) << DescribeProbeRun(result);
        EXPECT_EQ(result.m_iExitCode, 0) << DescribeProbeRun(result);
        EXPECT_EQ(result.m_output, ProbeBanner + c.expected);
    }
}

TEST(ZelProbe, FatalMessagesReachTheOutputThenTheProcessAborts)
{
    struct Case
    {
        std::vector<std::string> args;
        zelProbeOutput output;
        std::string expectedEnd;
    };
    // With a file as output, nothing adds a newline after the message.
    const Case cases[] = {
        {{"-print", "before\n", "-fail", "boom {}\n"}, zelProbeOutput::Pipe, " before\nERR boom {}\n"},
        {{"-fail", "to a file"}, zelProbeOutput::File, "ERR to a file"},
        {{"-badformat"}, zelProbeOutput::Pipe, "ERR Exception caught during zelPlatformApp::PrintFmt: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.args));
        // Error waits for one character of standard input before it aborts.
        const zelProbeResult result = RunProbe(c.args, c.output, "\n");
        ASSERT_TRUE(result.m_bStarted) << DescribeProbeRun(result);
        EXPECT_TRUE(result.m_bAborted) << DescribeProbeRun(result);
        // The exception's own text follows the fixed prefix. Only the prefix, some text after it
        // and the final newline are checked.
        if (c.args[0] == "-badformat") {
            const std::string expected = ProbeBanner + c.expectedEnd;
            ASSERT_GT(result.m_output.size(), expected.size());
            EXPECT_EQ(result.m_output.substr(0, expected.size()), expected);
            EXPECT_EQ(result.m_output.back(), '\n');
        } else {
            EXPECT_EQ(result.m_output, ProbeBanner + c.expectedEnd);
        }
    }
}

TEST(ZelProbe, UnknownSwitchIsReported)
{
    const zelProbeResult result = RunProbe({"-nosuch"}, zelProbeOutput::Pipe);
    ASSERT_TRUE(result.m_bStarted) << DescribeProbeRun(result);
    // An unknown switch ends the probe with exit code 2, not 0, and the message names the switch.
    EXPECT_EQ(result.m_iExitCode, 2) << DescribeProbeRun(result);
    EXPECT_EQ(result.m_output, ProbeBanner + "!!! zel_probe: unknown switch or missing value at -nosuch\n");
}

// Arguments with a letter of the ANSI code page (ü), one beyond it (ŝ) and a CJK letter
// reach the engine's argument list as the same UTF-8 on every platform: a text, a base
// path, and a folder listed by a relative and by an absolute path.
TEST(ZelProbe, NonAsciiArgumentsArriveAsUtf8)
{
    FileTree tree;
    // The file sits in a folder whose name holds all three letters, so -list must find the folder
    // and report the file's name.
    tree.Write("Karten ü ŝ 地/Bild ŝ.png", "x");
    // The current directory is the tree, so "." in the first -list case names it.
    ScopedCurrentDir inTree(tree.Native());
    // Both listing cases expect this text: the count, then the path below the listed root with the
    // engine's backslash separator, whether the root is given relatively or absolutely.
    const std::string listing = " 1 files\n Karten ü ŝ 地\\Bild ŝ.png\n";
    struct Case
    {
        std::vector<std::string> args;
        std::string expected; // after the start-up lines
    };
    const Case cases[] = {
        {{"-print", "ü ŝ 地\n"}, " ü ŝ 地\n"},
        {{"-basepath", "Daten ü ŝ 地", "-paths"}, " base path: Daten ü ŝ 地\n user path: \n"},
        {{"-list", ".", "Karten ü ŝ 地"}, listing},
        {{"-list", tree.Path(), "Karten ü ŝ 地"}, listing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.args));
        const zelProbeResult result = RunProbe(c.args, zelProbeOutput::Pipe);
        ASSERT_TRUE(result.m_bStarted) << DescribeProbeRun(result);
        EXPECT_EQ(result.m_iExitCode, 0) << DescribeProbeRun(result);
        EXPECT_EQ(result.m_output, ProbeBanner + c.expected);
    }
}
