// Console variables, commands and the static objects' order through zel_probe's real
// command line: "-setvar" and the stash, the commands' exact output, the listings that
// show nothing was dropped from the static link, and the exit order.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <filesystem>

#include "FileTree.h"
#include "ProbeRun.h"

namespace
{
std::string Describe(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& arg : args)
        text += (text.empty() ? "" : " ") + arg.substr(0, 40);
    return text.substr(0, 200);
}

// The probe's output after its start-up lines; a probe that did not start or end well
// fails the test with the reason.
std::string ProbeOutput(const std::vector<std::string>& args)
{
    const zelProbeResult result = RunProbe(args, zelProbeOutput::Pipe);
    EXPECT_TRUE(result.m_bStarted) << DescribeProbeRun(result);
    EXPECT_TRUE(result.m_bExited) << DescribeProbeRun(result);
    EXPECT_EQ(result.m_iExitCode, 0) << DescribeProbeRun(result);
    if (result.m_output.compare(0, ProbeBanner.size(), ProbeBanner) != 0) {
        ADD_FAILURE() << "no start-up lines: " << result.m_output;
        return result.m_output;
    }
    return result.m_output.substr(ProbeBanner.size());
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

const std::vector<std::string> EngineVariables = {
    "developer",   "log_separateLogfile", "log_logStringFunc", "win_mdmpwithheap",      "zf_basepath",
    "win_allowmanualaffinitymask", "win_numanode", "jobs_enable", "jobs_concurrentThreads",
};
}

TEST(ZelProbeCvar, SetvarFormsOnTheCommandLine)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string expected;
    };
    const Case cases[] = {
        {{"-setvar", "developer", "1", "jobs_enable", "0", "-get", "developer", "-get", "jobs_enable"},
         " developer = 1\n jobs_enable = 0\n"},
        // A lone last name changes nothing.
        {{"-get", "developer", "-setvar", "developer"}, " developer = 0\n"},
        // A word beginning with '-' ends the pairs: "-stash" is no name.
        {{"-setvar", "jobs_enable", "0", "-stash", "-get", "jobs_enable"}, " 0 stashed\n jobs_enable = 0\n"},
        // A value may begin with '-'; types convert; names fold case.
        {{"-setvar", "WIN_NUMANODE", "-1", "jobs_enable", "2.9", "-get", "win_numanode", "-get", "jobs_enable"},
         " win_numanode = -1\n jobs_enable = 1\n"},
        // The first stashed value stays.
        {{"-setvar", "unknownvar", "5", "UnknownVar", "6", "-stash"}, " stash unknownvar = 5\n 1 stashed\n"},
        {{"-setvar", "zf_basepath", "C:\\base", "-get", "zf_basepath"}, " zf_basepath = C:\\base\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.args));
        EXPECT_EQ(ProbeOutput(c.args), c.expected);
    }
}

TEST(ZelProbeCvar, StashKeeps256NamesAndDropsTheNext)
{
    std::vector<std::string> args = {"-setvar"};
    std::string expected;
    for (int i = 0; i <= 256; ++i) {
        args.push_back("unknown_" + std::to_string(i));
        args.push_back(std::to_string(i));
        if (i < 256)
            expected += " stash unknown_" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    }
    // A name already stashed is still no new entry when the stash is full.
    args.insert(args.end(), {"unknown_0", "x", "-stash"});
    EXPECT_EQ(ProbeOutput(args), expected + " 256 stashed\n");
}

// The log, once initialised, shows the entry of the dropped name on the console; its
// files go to the working directory, here a folder of the test's own.
TEST(ZelProbeCvar, TheDroppedStashNameIsLoggedAsAWarning)
{
    std::vector<std::string> args = {"-setvar"};
    for (int i = 0; i <= 257; ++i) {
        args.push_back("unknown_" + std::to_string(i));
        args.push_back("1");
    }
    args.insert(args.end(), {"-loginit", "-logshutdown"});
    FileTree tree;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(tree.Native(""));
    const std::string output = ProbeOutput(args);
    std::filesystem::current_path(previous);

    const std::string warning = " WARN [cvar] (zelCvarManager::TrySet) - Hit the maximum number of stashed cvars "
                                "(256). If this is not a bug, raise MAX_STASHED_CVARS.\n";
    const size_t first = output.find(warning);
    ASSERT_NE(first, std::string::npos) << output;
    // Two names were dropped, one entry each, before the log's own first line.
    const size_t second = output.find(warning, first + 1);
    ASSERT_NE(second, std::string::npos) << output;
    EXPECT_EQ(output.find(warning, second + 1), std::string::npos);
    EXPECT_LT(second, output.find("Logging Initialized"));
}

TEST(ZelProbeCvar, ListingsFollowTheStartUpOrder)
{
    std::string expected = "... Available commands:\n... listcmds\n... find\n... listvars\n... seta\n... toggle\n"
                           "... terminate\n... 6 commands\n... Available cvars:\n";
    for (const std::string& name : EngineVariables)
        expected += "... " + name + "\n";
    EXPECT_EQ(ProbeOutput({"-cmd", "1", "listcmds", "-cmd", "1", "listvars"}), expected);
}

TEST(ZelProbeCvar, CommandsPrintExactBytes)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string expected;
    };
    const Case cases[] = {
        {{"-cmd", "2", "find", "cvar"}, "!!! No command found: cvar\n"},
        {{"-cmd", "2", "find", "LIST"}, "... \nCommands:\n... listcmds\n... listvars\n"},
        {{"-cmd", "3", "find", "a", "b"}, " find <substring>\n"},
        {{"-setvar", "developer", "1", "-cmd", "2", "find", "developer"},
         "... \nCvars:\n... developer (1) - Developer mode\n"},
        {{"-cmd", "1", "terminate"}, " This command is disabled in release builds.\n"},
        {{"-cmd", "1", "toggle"},
         " Toggle usage:\n toggle <cvar> - toggles between 0 and 1\n toggle <cvar> <value> - toggles between 0 and "
         "<value>\n toggle <cvar> [string 1] [string 2] [string 3]...[string n] - cycles through all strings\n"},
        {{"-cmd", "2", "toggle", "developer", "-cmd", "2", "toggle", "developer", "-get", "developer"},
         " Set developer = 1\n Set developer = 0\n developer = 0\n"},
        {{"-cmd", "3", "toggle", "jobs_concurrentThreads", "4", "-get", "jobs_concurrentThreads"},
         " Set jobs_concurrentThreads = 0\n jobs_concurrentThreads = 0\n"},
        {{"-cmd", "5", "toggle", "zf_basepath", "a", "b", "c", "-get", "zf_basepath"},
         " Set zf_basepath = a\n zf_basepath = a\n"},
        {{"-cmd", "2", "toggle", "nothing"}, "!!! nothing - not found\n"},
        {{"-cmd", "3", "seta", "win_numanode", "3", "-cmd", "3", "seta", "later", "x", "-get", "win_numanode",
          "-stash"},
         " win_numanode = 3\n stash later = x\n 1 stashed\n"},
        {{"-cmd", "1", "nosuchcommand"}, " unknown command nosuchcommand\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.args));
        EXPECT_EQ(ProbeOutput(c.args), c.expected);
    }
}

TEST(ZelProbeCvar, StaticObjectsAreDestroyedInTheReverseOrderOfConstruction)
{
    const std::vector<std::string> lines = Lines(ProbeOutput({"-exitorder"}));
    std::vector<std::string> constructed;
    std::vector<std::string> destroyed;
    for (const std::string& line : lines) {
        const std::string c = "constructed ";
        const std::string d = "destroyed ";
        if (line.compare(0, c.size(), c) == 0)
            constructed.push_back(line.substr(c.size()));
        else if (line.compare(0, d.size(), d) == 0)
            destroyed.push_back(line.substr(d.size()));
        else
            ADD_FAILURE() << "unexpected line: " << line;
    }
    // The command system (place 3) comes before the console-variable manager, which the
    // first variable (place 6) creates; the variables follow in their places.
    std::vector<std::string> engine = {"registry command system", "registry cvar manager"};
    for (const std::string& name : EngineVariables)
        engine.push_back("cvar " + name);
    std::vector<std::string> ours;
    for (const std::string& entry : constructed)
        if (entry.rfind("cvar ", 0) == 0 || entry == "registry command system" || entry == "registry cvar manager")
            ours.push_back(entry);
    EXPECT_EQ(ours, engine);
    const std::vector<std::string> reversed(constructed.rbegin(), constructed.rend());
    EXPECT_EQ(destroyed, reversed);
}

TEST(ZelProbeCvar, NothingIsDestroyedAfterAFatalError)
{
    const zelProbeResult result = RunProbe({"-exitorder", "-fail", "stop\n"}, zelProbeOutput::Pipe, "\n");
    ASSERT_TRUE(result.m_bStarted) << DescribeProbeRun(result);
    EXPECT_TRUE(result.m_bAborted) << DescribeProbeRun(result);
    EXPECT_NE(result.m_output.find("constructed cvar developer\n"), std::string::npos);
    EXPECT_EQ(result.m_output.find("destroyed"), std::string::npos);
    const std::string end = "ERR stop\n";
    ASSERT_GE(result.m_output.size(), end.size());
    EXPECT_EQ(result.m_output.substr(result.m_output.size() - end.size()), end);
}
