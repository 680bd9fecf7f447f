// The assertion handler in-process, with its question and message box replaced: the
// shortened file, the report and its cut, the numbered report files, the ignore list, and
// what each answer does.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "AssertTestKit.h"
#include "FileTree.h"
#include "ProbeRun.h"

namespace
{
// Builds the report name with four zero-padded digits, so 7 gives "assert_0007.txt" and 9999 gives
// "assert_9999.txt"; 32 bytes hold that fixed text with any int's digits.
std::string ReportName(int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "assert_%04d.txt", n);
    return name;
}
}

TEST(ZelAssert, ShortFileKeepsTheLastThreeComponents)
{
    struct Case
    {
        const char* file;
        size_t offset;  // where the short file begins in the text
    };
    // The short file starts at the separator before the last three components, and keeps it. For
    // "D:\\work\\one\\two\\three.txt" that separator is at index 7, giving "\one\two\three.txt".
    // With fewer than three separators after the first character, the whole text is kept.
    const Case cases[] = {
        {"D:\\work\\one\\two\\three.txt", 7},
        {"a/b/c/d.cpp", 1},
        {"C:/src\\zel/engine\\x.cpp", 6},  // '/' and '\' count alike
        {"one/two/three.cpp", 0},          // two separators: the whole text
        {"/b/c/d.cpp", 0},                 // the first character is never looked at
        {"//", 0},
        {"/", 0},
        {"x", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The short file points into the text itself: the ignore list tells sites apart by it.
        EXPECT_EQ(zelAssertDetail::ShortenFile(c.file), c.file + c.offset);
    }
}

TEST(ZelAssert, ReportNamesMessageConditionShortFileAndLine)
{
    struct Case
    {
        const char* message;
        std::string expectedMessage;
    };
    const Case cases[] = {
        {nullptr, "N/A"},
        {"the count is off", "the count is off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedMessage);
        FileTree tree;
        AssertBaseScope base(tree.Path());
        // Ignore makes the handler return, so the test can read the report afterwards.
        AssertQuestionScope question(ZEL_ASSERT_IGNORE);
        zelAssertHandler(c.message, "count == 3", "D:\\work\\one\\two\\three.cpp", 42);

        // In an empty folder the first report takes number 0000.
        const AssertReport report = ReadAssertReport(tree, "assert_0000.txt");
        ASSERT_TRUE(report.found);
        // An empty problem means every line after the backtrace marker was 16 lower-case hex
        // digits.
        EXPECT_EQ(report.problem, "");
        EXPECT_EQ(report.text, ExpectedReportText(c.expectedMessage, "count == 3", "\\one\\two\\three.cpp", 42));
        EXPECT_FALSE(report.addresses.empty());

        ASSERT_EQ(question.Questions().size(), 1u);
        const AssertQuestionScope::Asked& asked = question.Questions()[0];
        EXPECT_EQ(asked.message, c.expectedMessage);
        EXPECT_EQ(asked.condition, "count == 3");
        EXPECT_EQ(asked.file, "\\one\\two\\three.cpp");
        EXPECT_EQ(asked.line, 42u);
        // A question that got an answer never falls back to the message box.
        EXPECT_TRUE(question.MessageBoxes().empty());
    }
}

TEST(ZelAssert, LongReportIsCutAt255InTheFileAndTheMessageBox)
{
    FileTree tree;
    AssertBaseScope base(tree.Path());
    // The question cannot be asked; the message box answers Continue.
    AssertQuestionScope question(ZEL_ASSERT_CANNOT_ASK, 1);
    // A 300-character condition alone pushes the report past the 255-character cut.
    const std::string condition(300, 'c');
    zelAssertHandler("m", condition.c_str(), "f.cpp", 7);

    const std::string whole = ExpectedReportText("m", condition, "f.cpp", 7);
    const AssertReport report = ReadAssertReport(tree, "assert_0000.txt");
    ASSERT_TRUE(report.found);
    EXPECT_EQ(report.problem, "");
    EXPECT_EQ(report.text, whole.substr(0, 255));

    ASSERT_EQ(question.MessageBoxes().size(), 1u);
    const AssertQuestionScope::MessageBoxCall& box = question.MessageBoxes()[0];
    EXPECT_EQ(box.text, whole.substr(0, 255));
    EXPECT_EQ(box.caption, "Zel Assertion Failure");
    EXPECT_EQ(box.flags, 0x10u);
    // Continue is the button with the leading 1, which matches the message box answer of 1 given
    // above; Exit is the one with the leading 0.
    EXPECT_EQ(box.buttons, "0,3,Exit\n1,0,Continue\n");
}

TEST(ZelAssert, ReportGoesToTheFirstFreeNumber)
{
    struct Case
    {
        const char* name;
        std::vector<int> present;
        int expected;
    };
    std::vector<int> all;
    // Names 0000 through 9999 are all taken in the last case.
    for (int n = 0; n < 10000; ++n)
        all.push_back(n);
    const Case cases[] = {
        {"none", {}, 0},
        {"0000 and 0001", {0, 1}, 2},
        {"a gap", {0, 2}, 1},
        {"all 10000: the last is written again", all, 9999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileTree tree;
        for (int n : c.present)
            tree.Write(ReportName(n), "old");
        AssertBaseScope base(tree.Path());
        AssertQuestionScope question(ZEL_ASSERT_IGNORE);
        zelAssertHandler(nullptr, "numbered", "n.cpp", 1);

        const AssertReport report = ReadAssertReport(tree, ReportName(c.expected));
        ASSERT_TRUE(report.found);
        EXPECT_EQ(report.text, ExpectedReportText("N/A", "numbered", "n.cpp", 1));
        for (int n : c.present) {
            if (n != c.expected) {
                // Only the chosen number is rewritten; every other pre-existing file keeps "old".
                EXPECT_EQ(tree.Read(ReportName(n)), "old") << ReportName(n);
            }
        }
        // One file more than before, unless the last was written again.
        const bool bReplaced = c.expected == 9999 && !c.present.empty();
        const auto files = std::distance(std::filesystem::directory_iterator(tree.Native()),
                                         std::filesystem::directory_iterator());
        EXPECT_EQ(static_cast<size_t>(files), c.present.size() + (bReplaced ? 0 : 1));
    }
}

TEST(ZelAssert, NameTakenByAFolderIsSkipped)
{
    FileTree tree;
    // A directory with the first report's name is skipped like a taken file, and the report goes
    // to 0001.
    tree.MakeDir("assert_0000.txt");
    AssertBaseScope base(tree.Path());
    AssertQuestionScope question(ZEL_ASSERT_IGNORE);
    zelAssertHandler(nullptr, "folder", "f.cpp", 2);
    EXPECT_TRUE(ReadAssertReport(tree, "assert_0001.txt").found);
}

TEST(ZelAssert, UnopenableReportFileStillAsks)
{
    FileTree tree;
    // The path names a folder that does not exist. The handler neither creates it nor gives up:
    // the question is still asked.
    AssertBaseScope base(tree.Path("missing folder"));
    AssertQuestionScope question(ZEL_ASSERT_IGNORE);
    zelAssertHandler(nullptr, "no file", "f.cpp", 3);
    EXPECT_EQ(question.Questions().size(), 1u);
    EXPECT_FALSE(tree.Exists("missing folder"));
}

namespace
{
// Each thread's question waits until both threads are asking, so both have chosen and
// written their report file before either goes on.
std::atomic<int> s_askingThreads{0};

int AskWhenBothAsk(const zelAssertRecord&)
{
    // If only one thread ever got here it would spin forever, so the test relies on both handlers
    // reaching the question.
    ++s_askingThreads;
    while (s_askingThreads.load() < 2)
        std::this_thread::yield();
    return ZEL_ASSERT_IGNORE;
}
}

TEST(ZelAssert, TwoThreadsFailingTogetherGetTwoFiles)
{
    FileTree tree;
    AssertBaseScope base(tree.Path());
    AssertQuestionScope scope(ZEL_ASSERT_IGNORE);
    // The counter is static and outlives each run of the test, so it starts again from zero.
    s_askingThreads = 0;
    // This replaces the scope's Ask. The previous value it returns is Ask, and the destructor of
    // scope later puts the platform's own question back.
    const zelAssertQuestion previous = zelSetAssertQuestion(&AskWhenBothAsk);
    std::thread first([] { zelAssertHandler(nullptr, "first", "t.cpp", 1); });
    std::thread second([] { zelAssertHandler(nullptr, "second", "t.cpp", 2); });
    first.join();
    second.join();
    zelSetAssertQuestion(previous);

    const AssertReport a = ReadAssertReport(tree, "assert_0000.txt");
    const AssertReport b = ReadAssertReport(tree, "assert_0001.txt");
    ASSERT_TRUE(a.found);
    ASSERT_TRUE(b.found);
    // Each thread took its own number; neither overwrote the other's report, and no third file
    // appeared.
    EXPECT_FALSE(tree.Exists("assert_0002.txt"));
    const std::string one = ExpectedReportText("N/A", "first", "t.cpp", 1);
    const std::string two = ExpectedReportText("N/A", "second", "t.cpp", 2);
    // Which thread wins 0000 is not fixed, so either pairing is accepted.
    EXPECT_TRUE((a.text == one && b.text == two) || (a.text == two && b.text == one)) << a.text << b.text;
}

TEST(ZelAssert, AlwaysIgnoreSilencesOnlyThatSite)
{
    // File texts of this test alone: the ignore list lives as long as the process.
    static const char file[] = "a\\b\\c\\always.cpp";
    // The text is equal but the array is a distinct object, so its address differs from file's.
    static const char sameTextElsewhere[] = "a\\b\\c\\always.cpp";
    FileTree tree;
    AssertBaseScope base(tree.Path());
    {
        // AlwaysIgnore makes Ask add this site to the ignore list before answering Ignore.
        AssertQuestionScope question(AssertQuestionScope::AlwaysIgnore);
        zelAssertHandler(nullptr, "silenced", file, 10);
        ASSERT_EQ(question.Questions().size(), 1u);
    }
    // The answer that silences the site still writes its report first.
    ASSERT_TRUE(tree.Exists("assert_0000.txt"));

    AssertQuestionScope question(ZEL_ASSERT_IGNORE);
    // Same file pointer and same line: no question and no report.
    zelAssertHandler(nullptr, "silenced", file, 10);
    EXPECT_TRUE(question.Questions().empty());
    EXPECT_FALSE(tree.Exists("assert_0001.txt"));

    // Another line of the same file, and the same text at another address, still ask.
    zelAssertHandler(nullptr, "other line", file, 11);
    zelAssertHandler(nullptr, "same text elsewhere", sameTextElsewhere, 10);
    ASSERT_EQ(question.Questions().size(), 2u);
    EXPECT_EQ(question.Questions()[0].line, 11u);
    // The recorded pointer is the short file, which starts at index 1 of "a\\b\\c\\always.cpp"
    // (the separator before "b").
    EXPECT_EQ(question.Questions()[1].filePointer, sameTextElsewhere + 1);
    // The two sites that still ask write 0001 and 0002.
    EXPECT_TRUE(tree.Exists("assert_0002.txt"));
}

TEST(ZelAssert, AnswersThatGoOnReturnFromTheHandler)
{
    struct Case
    {
        const char* name;
        int answer;
        int messageBoxAnswer;
        size_t messageBoxes;
    };
    const Case cases[] = {
        {"ignore", ZEL_ASSERT_IGNORE, -1, 0},
        // No debugger is attached to the tests: break goes on as ignore.
        {"break without a debugger", ZEL_ASSERT_BREAK, -1, 0},
        {"no question, message box Continue", ZEL_ASSERT_CANNOT_ASK, 1, 1},
    };
    // Under a debugger the break answer would stop in the debugger instead of going on, so the
    // cases below assume none.
    ASSERT_FALSE(zelPlatformApp::Get().IsDebuggerPresent()) << "the tests run under a debugger";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileTree tree;
        AssertBaseScope base(tree.Path());
        AssertQuestionScope question(c.answer, c.messageBoxAnswer);
        zelAssertHandler(nullptr, "goes on", "g.cpp", 1);
        EXPECT_EQ(question.Questions().size(), 1u);
        EXPECT_EQ(question.MessageBoxes().size(), c.messageBoxes);
    }
}

TEST(ZelAssertDeathTest, AnswersThatEndEndTheProcess)
{
    struct Case
    {
        const char* name;
        int answer;
        int messageBoxAnswer;
    };
    const Case cases[] = {
        {"exit", ZEL_ASSERT_EXIT, -1},
        {"no question, no message box", ZEL_ASSERT_CANNOT_ASK, -1},
        {"no question, message box Exit", ZEL_ASSERT_CANNOT_ASK, 0},
    };
    // The child process writes no report: the base path names no folder.
    const std::string nowhere =
        FileTree::ToUtf8(std::filesystem::temp_directory_path() / "zel-assert-no-such-folder" / "none");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty pattern accepts any standard error output; only the child's death is checked.
        EXPECT_DEATH(
            {
                AssertBaseScope base(nowhere);
                AssertQuestionScope question(c.answer, c.messageBoxAnswer);
                zelAssertHandler(nullptr, "ends", "e.cpp", 1);
            },
            "");
    }
}

TEST(ZelAssert, HookSeesTheAssertionInsteadOfTheHandler)
{
    FileTree tree;
    AssertBaseScope base(tree.Path());
    // If the handler ran, this Exit answer would end the process. Reaching the checks shows the
    // hook replaced the handler entirely.
    AssertQuestionScope question(ZEL_ASSERT_EXIT);
    static std::string s_seen;
    s_seen.clear();
    // Installed after the scope set the hook to null; restored before the scope's destructor runs.
    // The captureless lambda converts to a plain function pointer, so it writes to a static.
    const zelAssertHook previous = zelSetAssertHook(
        [](const char*, const char* condition, const char*, uint32_t) { s_seen = condition; });
    zelAssertHandler(nullptr, "hooked", "h.cpp", 1);
    zelSetAssertHook(previous);
    // The handler passes its second argument to the hook as the condition.
    EXPECT_EQ(s_seen, "hooked");
    EXPECT_TRUE(question.Questions().empty());
    EXPECT_FALSE(tree.Exists("assert_0000.txt"));
}

TEST(ZelAssertProbe, NoWayToAskEndsTheProgramAfterTheReport)
{
    // Standard input is a pipe: no terminal to ask on (POSIX), and the tests' wine runs
    // without a display, so no dialog either (Windows); the message box answers -1.
    FileTree tree;
    const zelProbeResult result =
        RunProbe({"-basepath", tree.Path(), "-assert", "no way to ask"}, zelProbeOutput::Pipe);
    ASSERT_TRUE(result.m_bStarted) << DescribeProbeRun(result);
    EXPECT_TRUE(result.m_bAborted) << DescribeProbeRun(result);
    // The assertion adds nothing to the probe's output beyond its banner.
    EXPECT_EQ(result.m_output, ProbeBanner);
    const AssertReport report = ReadAssertReport(tree, "assert_0000.txt");
    ASSERT_TRUE(report.found);
    // Only the text up to the condition line is compared; the message line carries the -assert
    // argument.
    EXPECT_EQ(report.text.substr(0, report.text.find("Condition:")),
              "Assertion failed.\n\nMessage: no way to ask\n");
}
