// The POSIX pieces of the assertion handler: the question on the terminal, the backtrace
// read back with addr2line, and a probe that asks on a pseudo-terminal.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "AssertTestKit.h"
#include "FileTree.h"
#include "ProbeRun.h"
#include "platform/generic/platformAssertPosix.h"
#include "reduda/zelAssertIgnoreList.h"

namespace
{
// What the question writes, and its answer, for the given input.
struct TerminalAnswer
{
    // Stays -2 when the pipe, its write or the temporary file fails, so the question never ran.
    int answer = -2;
    std::string output;
};

// Feeds all of `input` through a pipe as the question's input and captures what it prints in a
// temporary file. The file is then rewound and read back whole.
TerminalAnswer AskWithInput(const zelAssertRecord& record, const std::string& input)
{
    TerminalAnswer result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    const bool bWritten = write(fds[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
    // The write end closes before the question runs, so reading past the given text hits end of
    // input instead of blocking. The cases that end the input rely on this.
    close(fds[1]);
    std::FILE* out = std::tmpfile();
    if (bWritten && out) {
        result.answer = zelAssertAskOnTerminal(record, fds[0], out);
        std::fflush(out);
        std::rewind(out);
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, out)) > 0)
            result.output.append(buffer, got);
    }
    if (out)
        std::fclose(out);
    close(fds[0]);
    return result;
}

// Counts occurrences by searching again one byte after each match, so overlapping matches are
// counted too.
int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Printed once each time the question is asked, so counting it in the output gives the number of
// times asked.
const std::string AnswerList =
    "1. Break in Debugger\n2. Ignore This Assert\n3. Always Ignore This Assert\n4. Exit\n";
}

TEST(ZelAssertPosix, TerminalQuestionShowsCaptionReportAndNumberedAnswers)
{
    static const char file[] = "\\q\\r\\terminal.cpp";
    const zelAssertRecord record{"N/A", "x > 0", file, 12};
    const TerminalAnswer result = AskWithInput(record, "2\n");
    EXPECT_EQ(result.answer, ZEL_ASSERT_IGNORE);
    // The exact output: the caption, the report text, an empty line, then the answers.
    EXPECT_EQ(result.output, "Zel Assertion Failed\n" + ExpectedReportText("N/A", "x > 0", file, 12) + "\n" + AnswerList);
}

TEST(ZelAssertPosix, TerminalQuestionTakesTheTypedNumber)
{
    // One file text for the cases; each case its own line, so an ignored site is its own.
    static const char file[] = "t\\u\\v\\answers.cpp";
    struct Case
    {
        const char* name;
        std::string input;
        int expected;
        bool bAlwaysIgnored;
        int timesAsked;
    };
    // In the asks-again case, "x", "9", the empty line and " 1" with its leading space are each
    // rejected, so there are five askings before "4". After a rejected "5", end of input gives
    // ignore.
    const Case cases[] = {
        {"1 breaks", "1\n", ZEL_ASSERT_BREAK, false, 1},
        {"2 ignores", "2\n", ZEL_ASSERT_IGNORE, false, 1},
        {"3 ignores always", "3\n", ZEL_ASSERT_IGNORE, true, 1},
        {"4 exits", "4\n", ZEL_ASSERT_EXIT, false, 1},
        {"Enter of a terminal in key mode", "4\r", ZEL_ASSERT_EXIT, false, 1},
        {"a last line without its end", "1", ZEL_ASSERT_BREAK, false, 1},
        {"anything else asks again", "x\n9\n\n 1\n4\n", ZEL_ASSERT_EXIT, false, 5},
        {"the end of the input closes the question", "", ZEL_ASSERT_IGNORE, false, 1},
        {"the end after a wrong answer", "5\n", ZEL_ASSERT_IGNORE, false, 2},
    };
    uint32_t line = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++line;
        const zelAssertRecord record{"m", "c", file, line};
        const TerminalAnswer result = AskWithInput(record, c.input);
        EXPECT_EQ(result.answer, c.expected);
        EXPECT_EQ(CountOf(result.output, AnswerList), c.timesAsked) << result.output;
        // The caption is printed once however many times the answers repeat.
        EXPECT_EQ(CountOf(result.output, "Zel Assertion Failed\n"), 1);
        // The ignore list is global and outlives each case, so only the "3" case's own file and
        // line may be in it.
        EXPECT_EQ(g_assertIgnoreList.Contains(file, line), c.bAlwaysIgnored);
    }
}

namespace
{
// The value comes from a volatile, so the compiler cannot know that the assertion fails.
volatile int s_one = 1;

// noinline and noclone keep the helper and the caller as separate frames under their own names, so
// the backtrace can tell them apart.
__attribute__((noinline, noclone)) int AssertBacktraceHelper(int value)
{
    // Fails because value comes from s_one. The caller's 4 then shows that execution carried on
    // past the assertion.
    zelAssertMsg(value == 0, "backtrace");
    return value + 1;
}

__attribute__((noinline, noclone)) int AssertBacktraceCaller(int value)
{
    const int result = AssertBacktraceHelper(value);
    return result * 2;
}

// The function addr2line names for a return address of this program ("" when it cannot
// run). The call instruction lies just before the return address.
std::string FunctionOf(uint64_t address)
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(address), &info) == 0 || !info.dli_fname)
        return "";
    // A position-independent program is looked up by its offset from the load address.
    std::ifstream elf("/proc/self/exe", std::ios::binary);
    // Byte 16 starts the ELF type field. A 3 there marks a position-independent file, whose
    // addresses are relative to where it was loaded.
    char header[18] = {};
    elf.read(header, sizeof header);
    const bool bPositionIndependent = header[16] == 3;  // ET_DYN
    // Subtracting 1 lands inside the call instruction rather than on the one after it. For
    // example, a return address 0x1234 past the load base is looked up as 0x1233.
    const uint64_t lookup = address - 1 - (bPositionIndependent ? reinterpret_cast<uint64_t>(info.dli_fbase) : 0);
    char command[512];
    // -f prints the function name on the first output line and -C demangles it. Only that first
    // line is read.
    std::snprintf(command, sizeof command, "addr2line -f -C -e /proc/%d/exe 0x%llx 2>/dev/null", static_cast<int>(getpid()),
                  static_cast<unsigned long long>(lookup));
    std::FILE* pipe = popen(command, "r");
    if (!pipe)
        return "";
    char name[1024] = {};
    const bool bRead = std::fgets(name, sizeof name, pipe) != nullptr;
    pclose(pipe);
    std::string function = bRead ? name : "";
    if (!function.empty() && function.back() == '\n')
        function.pop_back();
    return function;
}
}

TEST(ZelAssertPosix, BacktraceResolvesToTheHandlerTheFailingFunctionAndItsCaller)
{
    FileTree tree;
    AssertBaseScope base(tree.Path());
    AssertQuestionScope question(ZEL_ASSERT_IGNORE);
    EXPECT_EQ(AssertBacktraceCaller(s_one), 4);

    const AssertReport report = ReadAssertReport(tree, "assert_0000.txt");
    ASSERT_TRUE(report.found);
    EXPECT_EQ(report.problem, "");
    // Frames 0 to 2 are the handler, the failing helper and its caller.
    ASSERT_GE(report.addresses.size(), 4u);
    const std::string handler = FunctionOf(report.addresses[0]);
    ASSERT_NE(handler, "") << "addr2line (binutils) is needed to read the backtrace back";
    // rfind from position 0 returning 0 means the name starts with zelAssertHandler(.
    EXPECT_EQ(handler.rfind("zelAssertHandler(", 0), 0u) << handler;
    EXPECT_NE(FunctionOf(report.addresses[1]).find("::AssertBacktraceHelper("), std::string::npos)
        << FunctionOf(report.addresses[1]);
    EXPECT_NE(FunctionOf(report.addresses[2]).find("::AssertBacktraceCaller("), std::string::npos)
        << FunctionOf(report.addresses[2]);
}

TEST(ZelAssertPosix, ProbeAsksOnItsTerminal)
{
    struct Case
    {
        const char* name;
        std::string typed;
        bool bAborted;
        std::string output;
    };
    // Each case types its answer followed by a carriage return on the pseudo-terminal. Ignoring
    // lets the probe go on and print "assert returned". Exiting aborts it after the banner alone.
    const Case cases[] = {
        {"ignore", "2\r", false, ProbeBanner + " assert returned\n"},
        {"exit", "4\r", true, ProbeBanner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileTree tree;
        const zelProbeResult result =
            RunProbe({"-basepath", tree.Path(), "-assert", "asked"}, zelProbeOutput::Terminal, c.typed);
        ASSERT_TRUE(result.m_bStarted) << DescribeProbeRun(result);
        EXPECT_EQ(result.m_bAborted, c.bAborted) << DescribeProbeRun(result);
        EXPECT_EQ(result.m_output, c.output);
        // The report file is written whether the answer ignores or exits.
        EXPECT_TRUE(tree.Exists("assert_0000.txt"));
    }
}
