// The log on the main thread: the line format, the ring (line breaks, open lines, the
// lines kept before Init), and the write-out to the console and the log files.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "FileTree.h"
#include "LogTestKit.h"
#include "RecordedAsserts.h"
#include "reduda/cvar.h"
#include "reduda/log.h"

// The log's setting for separate files; the tests below set it through ScopedSeparateFiles. With
// it at "1", each registered channel also writes a file of its own. With it at "0", only channels
// flagged LOGCHANNEL_OWN_FILE do.
extern zelCvar log_separateLogfile;

namespace
{
// 14:03:07 UTC on the first day of 1970.
constexpr uint64_t kTimeOfDay = 14 * 3600 + 3 * 60 + 7;

// The record keeps pointers to text and function without copies, so both must outlive it, and text
// must end in a zero byte because its length comes from strlen. Fields not set here keep whatever
// zelLogRecord gives them by default.
zelLogRecord MakeRecord(const char* text, zelLogChannel* channel, uint32_t level, const zelStr& function)
{
    zelLogRecord record;
    record.pszText = text;
    record.qwLength = std::strlen(text);
    record.pFunction = &function;
    record.pChannel = channel;
    // 14*3600 + 3*60 + 7 = 50587 seconds; with ScopedUtc in force this prints as "14:03:07".
    record.qwTime = kTimeOfDay;
    record.dwLevel = level;
    return record;
}

// log_separateLogfile set for the scope.
class ScopedSeparateFiles
{
public:
    explicit ScopedSeparateFiles(bool on) { log_separateLogfile.Set(on ? "1" : "0"); }
    // Goes back to "0" whatever the value was before the scope, so a later test that sets nothing
    // sees "0".
    ~ScopedSeparateFiles() { log_separateLogfile.Set("0"); }
};

// Splits text into lines that each keep their '\n'. A last piece without a line feed is kept as it
// is, and empty text gives no lines: "a\nb" gives {"a\n", "b"}.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // end + 1 - start takes the line feed into the piece.
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start));
        // Without this break, npos + 1 wraps to 0 and the loop would start over from the
        // beginning.
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// The file's lines, each without its time ("HH:MM:SS ").
std::vector<std::string> LinesWithoutTime(const std::string& text)
{
    std::vector<std::string> lines = Lines(text);
    for (std::string& line : lines)
        line = line.size() >= 9 ? line.substr(9) : "bad line: " + line;
    return lines;
}

// Three shapes a function's name can take: a constexpr static, a function template and a call
// operator. Each returns the location the compiler gives inside it.
struct LineSource
{
    // constexpr so that the location and its cut name can be had while compiling, as the test
    // below asks.
    static constexpr zelSourceLocation Where() { return zelSourceLocation::Current(); }
    // The template argument must not show in the cut name: InTemplate(1.5) still gives
    // "…::InTemplate".
    template <typename T>
    static zelSourceLocation InTemplate(T)
    {
        return zelSourceLocation::Current();
    }
    // Here "()" is part of the name itself, not a parameter list, and the cut name must keep it.
    zelSourceLocation operator()(int) const { return zelSourceLocation::Current(); }
};
}

// Both formatting calls must give the same text: the time with a space, the level text, "
// [channel]", " (function)" unless the channel has LOGCHANNEL_NO_FUNCTION, " - ", then the
// record's text.
TEST(ZelLog, FormatsTimeLevelChannelAndFunction)
{
    // Without a fixed zone, 50587 seconds would print in the machine's local time.
    ScopedUtc utc;
    zelLog& log = zelLog::Instance();
    const zelStr function("zelLogImpl::Init");
    struct Case
    {
        uint32_t level;
        uint32_t flags;
        bool withTime;
        std::string expected;
    };
    const Case cases[] = {
        {LOGLEVEL_ERROR, 0, true, "14:03:07 ERROR [zel] (zelLogImpl::Init) - hello\n"},
        {LOGLEVEL_WARN, 0, true, "14:03:07 WARN [zel] (zelLogImpl::Init) - hello\n"},
        {LOGLEVEL_INFO, 0, true, "14:03:07 INFO [zel] (zelLogImpl::Init) - hello\n"},
        {LOGLEVEL_DEBUG, 0, true, "14:03:07 DEBUG [zel] (zelLogImpl::Init) - hello\n"},
        {LOGLEVEL_TRACE, 0, true, "14:03:07 TRACE [zel] (zelLogImpl::Init) - hello\n"},
        // A level without a text: the time is followed directly by " [".
        {7, 0, true, "14:03:07  [zel] (zelLogImpl::Init) - hello\n"},
        {LOGLEVEL_INFO, 0, false, "INFO [zel] (zelLogImpl::Init) - hello\n"},
        {LOGLEVEL_WARN, LOGCHANNEL_NO_FUNCTION, true, "14:03:07 WARN [zel] - hello\n"},
        {7, LOGCHANNEL_NO_FUNCTION, false, " [zel] - hello\n"},
        // Flags that do not concern the format change nothing.
        {LOGLEVEL_INFO, LOGCHANNEL_NO_MAIN_FILE | LOGCHANNEL_OWN_FILE, false, "INFO [zel] (zelLogImpl::Init) - hello\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // A channel per case because the flags differ from case to case.
        zelLogChannel channel{"zel", "zeldefault.log", nullptr, c.flags};
        const zelLogRecord record = MakeRecord("hello\n", &channel, c.level, function);
        // The stale text shows that FormatEntry replaces what the string held instead of appending
        // to it.
        zelStr line("stale text that is replaced");
        log.FormatEntry(line, record, c.withTime);
        EXPECT_EQ(std::string(line.c_str()), c.expected);
        char buffer[256];
        // 256 bytes is more than any expected line, so nothing is cut. The return value is the
        // line's length without the terminating zero.
        EXPECT_EQ(log.FormatEntryToBuffer(buffer, sizeof buffer, record, c.withTime), c.expected.size());
        EXPECT_EQ(std::string(buffer), c.expected);
    }
}

// The buffer call keeps at most bufferSize - 1 characters and a terminating zero, yet returns the
// full length. The full line is 31 characters: size 10 keeps "14:03:07 ", size 1 keeps only the
// zero, size 31 loses the '\n', and size 32 fits it all.
TEST(ZelLog, FormatEntryToBufferCutsTheLineButGivesItsFullLength)
{
    ScopedUtc utc;
    const zelStr function("f");
    zelLogChannel channel{"zel", "zeldefault.log", nullptr, 0};
    const zelLogRecord record = MakeRecord("text\n", &channel, LOGLEVEL_INFO, function);
    const std::string full = "14:03:07 INFO [zel] (f) - text\n";
    struct Case
    {
        uint64_t bufferSize;
        std::string expected;
    };
    const Case cases[] = {
        {10, full.substr(0, 9)},
        {1, ""},
        {full.size(), full.substr(0, full.size() - 1)},
        {full.size() + 1, full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bufferSize);
        // Bytes past the buffer stay as they were.
        std::string storage(static_cast<size_t>(c.bufferSize) + 8, '#');
        // Every case returns 31, however little of the line fits.
        EXPECT_EQ(zelLog::Instance().FormatEntryToBuffer(storage.data(), c.bufferSize, record, true), full.size());
        // c_str stops at the zero the call wrote, so this reads exactly what was kept.
        EXPECT_EQ(std::string(storage.c_str()), c.expected);
        EXPECT_EQ(storage.substr(static_cast<size_t>(c.bufferSize)), std::string(8, '#'));
    }
}

// No time is written here, so the line needs no fixed zone. It is 13 + 3000 + 8 = 3021 characters
// and must come out whole.
TEST(ZelLog, FormatEntryKeepsLinesLongerThanItsStackBuffer)
{
    const std::string longName(3000, 'n');
    const zelStr function(longName.c_str());
    zelLogChannel channel{"zel", "zeldefault.log", nullptr, 0};
    const zelLogRecord record = MakeRecord("end\n", &channel, LOGLEVEL_DEBUG, function);
    zelStr line;
    zelLog::Instance().FormatEntry(line, record, false);
    EXPECT_EQ(std::string(line.c_str()), "DEBUG [zel] (" + longName + ") - end\n");
}

// The signature loses its return type, leading words, parameter list, trailing qualifiers and
// "[with …]". Template arguments of the scope, and operator names such as "<", "()", "->" and
// "bool", stay. "operatorName" is an ordinary name, and a lambda gives the function around it.
TEST(ZelLog, FunctionNameIsTheQualifiedNameAlone)
{
    struct Case
    {
        std::string_view pretty;
        std::string_view expected;
    };
    const Case cases[] = {
        {"virtual void zelLogImpl::Init()", "zelLogImpl::Init"},
        {"int main()", "main"},
        {"main", "main"},
        {"static bool zelCvarManager::Find(const char*) const", "zelCvarManager::Find"},
        {"zelArray<zelStr, int> zel::X<a, b>::Get(int) [with T = int]", "zel::X<a, b>::Get"},
        {"void zelArray<T>::Append(const zelArray<T>&) [with T = zelStr]", "zelArray<T>::Append"},
        {"bool {anonymous}::A::operator<(const {anonymous}::A&) const", "{anonymous}::A::operator<"},
        {"bool A::operator>(const A&) const", "A::operator>"},
        {"void A::operator()(int)", "A::operator()"},
        {"A::operator bool() const", "A::operator bool"},
        {"int* A::operator->()", "A::operator->"},
        {"void A::operatorName(int)", "A::operatorName"},
        {"main()::<lambda()>", "main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pretty);
        EXPECT_EQ(zelSourceLocation::CutFunctionName(c.pretty), c.expected);
    }

    // The compiler's own names, cut while compiling.
    constexpr zelSourceLocation where = LineSource::Where();
    EXPECT_EQ(where.m_svFunction, "{anonymous}::LineSource::Where");
    // Only the file's name is checked, because the rest of the path depends on where the build
    // runs.
    EXPECT_NE(where.m_svFile.find("LogTest.cpp"), std::string_view::npos);
    EXPECT_GT(where.m_dwLine, 0u);
    EXPECT_EQ(LineSource::InTemplate(1.5).m_svFunction, "{anonymous}::LineSource::InTemplate");
    EXPECT_EQ(LineSource()(1).m_svFunction, "{anonymous}::LineSource::operator()");
}

// A line reaches the console only when its '\n' arrives. The 1200 x's give two lines of 510 with
// an added '\n', and 180 stay open until a later "\n". 500 + 15 = 515 breaks once and leaves 5
// open, while 509 'y' with their '\n' (510 in all) stay one line.
TEST(ZelLog, MainThreadWritesFillOneRingLinePerLine)
{
    FileTree tree;
    // The log opens its files in the working directory, so each test moves into a folder of its
    // own.
    ScopedCurrentDir inTree(tree.Native());
    const std::string x510(510, 'x');
    struct Case
    {
        const char* name;
        std::vector<std::string> writes;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"two lines in one message", {"one\ntwo\n"}, {"one\n", "two\n"}},
        {"an empty line between", {"a\n\nb\n"}, {"a\n", "\n", "b\n"}},
        {"an open line continued", {"abc", "def\n"}, {"abcdef\n"}},
        {"an open line stays unseen", {"abc"}, {}},
        {"an empty message", {""}, {}},
        {"510 characters with their line feed", {std::string(509, 'y') + "\n"}, {std::string(509, 'y') + "\n"}},
        {"1200 characters broken after 510", {std::string(1200, 'x')}, {x510 + "\n", x510 + "\n"}},
        {"the rest completed later", {std::string(1200, 'x'), "\n"}, {x510 + "\n", x510 + "\n", std::string(180, 'x') + "\n"}},
        {"an open line filled to the break", {std::string(500, 'x'), std::string(15, 'x')}, {x510 + "\n"}},
    };
    zelLogChannel channel{"test", "test.log", nullptr, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log per case, so that neither the ring nor an open line carries over from the
        // case before.
        TestLog log;
        log->Init();
        // Drops the "Logging Initialized" line that Init puts out.
        log.Console().clear();
        for (const std::string& text : c.writes)
            EXPECT_TRUE(log->Write(LocationIn("Writer"), &channel, LOGLEVEL_INFO, text));
        EXPECT_EQ(log.ConsoleTexts(), c.expected);
    }
}

// When a second writer finishes an open line, the line goes out with that writer's channel, level,
// function, file and source line. The first writer's parts are not kept.
TEST(ZelLog, ContinuedLineTakesTheLastWritersSource)
{
    FileTree tree;
    ScopedCurrentDir inTree(tree.Native());
    zelLogChannel first{"first", "first.log", nullptr, 0};
    zelLogChannel second{"second", "second.log", nullptr, 0};
    TestLog log;
    log->Init();
    log.Console().clear();
    log->Write(LocationIn("One::Begin", 10, "C:\\a\\one.cpp"), &first, LOGLEVEL_ERROR, "abc");
    log->Write(LocationIn("Two::End", 20, "src/dir/two.cpp"), &second, LOGLEVEL_TRACE, "def\n");
    ASSERT_EQ(log.Console().size(), 1u);
    const LoggedLine& line = log.Console()[0];
    EXPECT_EQ(line.m_text, "abcdef\n");
    EXPECT_EQ(line.m_channel, "second");
    EXPECT_EQ(line.m_dwLevel, uint32_t{LOGLEVEL_TRACE});
    EXPECT_EQ(line.m_function, "Two::End");
    EXPECT_EQ(line.m_file, "two.cpp");
    EXPECT_EQ(line.m_dwSourceLine, 20u);
    // substr(8) skips the time "HH:MM:SS". The time is not fixed here, but the space after it is
    // part of what is compared.
    EXPECT_EQ(line.m_line.substr(8), " TRACE [second] (Two::End) - abcdef\n");
}

// The file's name is what follows the last backslash. Only when there is none is the last slash
// used, so "C:\src/reduda/log.cpp" keeps "src/reduda/log.cpp".
TEST(ZelLog, SourceFileNameLosesItsDirectories)
{
    FileTree tree;
    ScopedCurrentDir inTree(tree.Native());
    struct Case
    {
        std::string_view path;
        std::string expected;
    };
    const Case cases[] = {
        {"C:\\src\\reduda\\log.cpp", "log.cpp"},
        {"/home/src/reduda/log.cpp", "log.cpp"},
        // A backslash is looked for first.
        {"C:\\src/reduda/log.cpp", "src/reduda/log.cpp"},
        {"log.cpp", "log.cpp"},
    };
    zelLogChannel channel{"test", "test.log", nullptr, 0};
    TestLog log;
    log->Init();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        log.Console().clear();
        log->Write(LocationIn("F", 1, c.path), &channel, LOGLEVEL_INFO, "line\n");
        ASSERT_EQ(log.Console().size(), 1u);
        EXPECT_EQ(log.Console()[0].m_file, c.expected);
    }
}

TEST(ZelLog, BeforeInitNothingIsWrittenAndTheRingKeepsTheLastLines)
{
    FileTree tree;
    ScopedCurrentDir inTree(tree.Native());
    zelLogChannel channel{"early", "early.log", nullptr, 0};
    TestLog log;
    log->RegisterChannel(&channel);
    for (int i = 0; i < 3000; ++i)
        log->Write(LocationIn("Early"), &channel, LOGLEVEL_INFO, "line " + std::to_string(i) + "\n");
    // Before Init, nothing reaches the console and no file is created in the folder.
    EXPECT_TRUE(log.Console().empty());
    EXPECT_TRUE(std::filesystem::is_empty(tree.Native()));

    // 2047 lines wait; the line of Init pushes out the oldest of them.
    log->Init();
    const std::vector<LoggedLine>& console = log.Console();
    ASSERT_EQ(console.size(), 2047u);
    for (size_t i = 0; i < 2046; ++i)
        ASSERT_EQ(console[i].m_text, "line " + std::to_string(954 + i) + "\n");
    EXPECT_EQ(console.back().m_text, "Logging Initialized\n");
    EXPECT_EQ(console.back().m_channel, "zel");
    EXPECT_EQ(console.back().m_function, "zelLogImpl::Init");
    // Closed first: an open log file cannot be read on every platform.
    log->Shutdown();
    // 2048 lines: the 2047 of the ring, then Shutdown's line.
    const std::vector<std::string> file = Lines(tree.Read("zelengine.log"));
    ASSERT_EQ(file.size(), 2048u);
    EXPECT_EQ(file.front().substr(8), " INFO [early] (Early) - line 954\n");
    EXPECT_EQ(file[2046].substr(8), " INFO [zel] (zelLogImpl::Init) - Logging Initialized\n");
}

// With separate files, each registered channel also writes its own file, except that a
// LOGCHANNEL_NO_MAIN_FILE channel is left out of zelengine.log. Without them, only the
// LOGCHANNEL_OWN_FILE channel gets a file besides the main one, and the Init and Shutdown lines go
// to the main file only.
TEST(ZelLog, ChannelsWriteToTheMainFileAndTheirOwnFiles)
{
    struct Case
    {
        bool separate;
        std::map<std::string, std::vector<std::string>> files;
    };
    const std::string init = "INFO [zel] (zelLogImpl::Init) - Logging Initialized\n";
    const std::string shutdown = "INFO [zel] (zelLogImpl::Shutdown) - Shutting down logging\n";
    const std::string alpha = "INFO [alpha] (W) - a\n";
    const std::string beta = "INFO [beta] (W) - b\n";
    const std::string gamma = "INFO [gamma] (W) - g\n";
    const std::string own = "INFO [own] (W) - o\n";
    const std::string noFunction = "INFO [nofn] - n\n";
    const Case cases[] = {
        {true,
         {{"zelengine.log", {init, alpha, beta, gamma, own, noFunction, shutdown}},
          {"alpha.log", {alpha}},
          // Two channels naming one file share it.
          {"shared.log", {beta, gamma}},
          // Not in the main file: only here and on the console.
          {"delta.log", {"INFO [delta] (W) - d\n"}},
          {"own.log", {own}},
          {"nofn.log", {noFunction}}}},
        {false, {{"zelengine.log", {init, alpha, beta, gamma, own, noFunction, shutdown}}, {"own.log", {own}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.separate ? "separate files" : "one file");
        // A fresh folder per case, so that the count of files covers only this case's files.
        FileTree tree;
        ScopedCurrentDir inTree(tree.Native());
        ScopedSeparateFiles separate(c.separate);
        zelLogChannel alphaChannel{"alpha", "alpha.log", nullptr, 0};
        zelLogChannel betaChannel{"beta", "shared.log", nullptr, 0};
        zelLogChannel gammaChannel{"gamma", "shared.log", nullptr, 0};
        zelLogChannel deltaChannel{"delta", "delta.log", nullptr, LOGCHANNEL_NO_MAIN_FILE};
        zelLogChannel ownChannel{"own", "own.log", nullptr, LOGCHANNEL_OWN_FILE};
        zelLogChannel noFunctionChannel{"nofn", "nofn.log", nullptr, LOGCHANNEL_NO_FUNCTION};
        TestLog log;
        for (zelLogChannel* channel :
             {&alphaChannel, &betaChannel, &gammaChannel, &deltaChannel, &ownChannel, &noFunctionChannel})
            log->RegisterChannel(channel);
        log->Init();
        // Channels naming one file end up with one file pointer, so their lines land in it in the
        // order they were written.
        EXPECT_EQ(betaChannel.pLogFile, gammaChannel.pLogFile);
        log->Write(LocationIn("W"), &alphaChannel, LOGLEVEL_INFO, "a\n");
        log->Write(LocationIn("W"), &betaChannel, LOGLEVEL_INFO, "b\n");
        log->Write(LocationIn("W"), &gammaChannel, LOGLEVEL_INFO, "g\n");
        log->Write(LocationIn("W"), &deltaChannel, LOGLEVEL_INFO, "d\n");
        log->Write(LocationIn("W"), &ownChannel, LOGLEVEL_INFO, "o\n");
        log->Write(LocationIn("W"), &noFunctionChannel, LOGLEVEL_INFO, "n\n");
        // Closed before reading, for the reason given earlier in this file.
        log->Shutdown();

        // Every line reached the console, the one outside the main file too.
        EXPECT_EQ(log.ConsoleTexts(),
                  (std::vector<std::string>{"Logging Initialized\n", "a\n", "b\n", "g\n", "d\n", "o\n", "n\n",
                                            "Shutting down logging\n"}));
        // Each file found must be expected, and the counts must match, so an extra file and a
        // missing one both fail.
        size_t fileCount = 0;
        for (const auto& entry : std::filesystem::directory_iterator(tree.Native())) {
            const std::string name = FileTree::ToUtf8(entry.path().filename());
            ++fileCount;
            const auto expected = c.files.find(name);
            if (expected == c.files.end()) {
                ADD_FAILURE() << "unexpected file " << name;
                continue;
            }
            // The time is not fixed here, so it is cut off before comparing.
            EXPECT_EQ(LinesWithoutTime(tree.Read(name)), expected->second) << name;
        }
        EXPECT_EQ(fileCount, c.files.size());
    }
}

// The second registration of early adds nothing, and early.log holds its line once. A channel
// registered after Init gets no file and its pointer stays null, yet its line still reaches the
// main file.
TEST(ZelLog, RegistrationIsIgnoredTwiceAndAfterInit)
{
    FileTree tree;
    ScopedCurrentDir inTree(tree.Native());
    ScopedSeparateFiles separate(true);
    zelLogChannel early{"early", "early.log", nullptr, 0};
    zelLogChannel late{"late", "late.log", nullptr, 0};
    TestLog log;
    log->RegisterChannel(&early);
    log->RegisterChannel(&early);
    log->Init();
    log->RegisterChannel(&late);
    log->Write(LocationIn("W"), &early, LOGLEVEL_INFO, "e\n");
    log->Write(LocationIn("W"), &late, LOGLEVEL_INFO, "l\n");
    log->Shutdown();
    EXPECT_EQ(LinesWithoutTime(tree.Read("early.log")), (std::vector<std::string>{"INFO [early] (W) - e\n"}));
    EXPECT_FALSE(tree.Exists("late.log"));
    EXPECT_EQ(late.pLogFile, nullptr);
    // An unregistered channel's lines still reach the main file.
    EXPECT_EQ(LinesWithoutTime(tree.Read("zelengine.log")),
              (std::vector<std::string>{"INFO [zel] (zelLogImpl::Init) - Logging Initialized\n",
                                        "INFO [early] (W) - e\n", "INFO [late] (W) - l\n",
                                        "INFO [zel] (zelLogImpl::Shutdown) - Shutting down logging\n"}));
}

// Shutdown clears the channel's file pointer. Later lines go to the console only, and the second
// Init neither prints "Logging Initialized" again nor touches the files, though IsInitialized
// still gives true.
TEST(ZelLog, AfterShutdownLinesReachOnlyTheConsoleAndInitDoesNothing)
{
    FileTree tree;
    ScopedCurrentDir inTree(tree.Native());
    ScopedSeparateFiles separate(true);
    zelLogChannel channel{"chan", "chan.log", nullptr, 0};
    TestLog log;
    log->RegisterChannel(&channel);
    log->Init();
    log->Write(LocationIn("W"), &channel, LOGLEVEL_INFO, "before\n");
    log->Shutdown();
    EXPECT_EQ(channel.pLogFile, nullptr);
    // The files' contents are kept to show later that nothing was added after Shutdown.
    const std::string mainFile = tree.Read("zelengine.log");
    const std::string channelFile = tree.Read("chan.log");

    log->Write(LocationIn("W"), &channel, LOGLEVEL_INFO, "after\n");
    log->Init();
    // Flush, so that any line held back would show in the files before they are compared.
    log->Flush();
    EXPECT_EQ(log.ConsoleTexts(),
              (std::vector<std::string>{"Logging Initialized\n", "before\n", "Shutting down logging\n", "after\n"}));
    EXPECT_TRUE(log->IsInitialized());
    EXPECT_EQ(tree.Read("zelengine.log"), mainFile);
    EXPECT_EQ(tree.Read("chan.log"), channelFile);
    EXPECT_EQ(LinesWithoutTime(channelFile), (std::vector<std::string>{"INFO [chan] (W) - before\n"}));
}

// Blocking one file leaves the other file and the console getting the line: with the main file
// blocked it is in chan.log, and with chan.log blocked it is in zelengine.log.
TEST(ZelLog, FileThatCannotBeOpenedIsLeftOut)
{
    struct Case
    {
        const char* blocked;
        std::vector<std::string> expectedFiles;
    };
    const Case cases[] = {
        {"zelengine.log", {"chan.log"}},
        {"chan.log", {"zelengine.log"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        FileTree tree;
        ScopedCurrentDir inTree(tree.Native());
        ScopedSeparateFiles separate(true);
        // A folder under the file's name: the file cannot be opened for writing.
        tree.MakeDir(c.blocked);
        zelLogChannel channel{"chan", "chan.log", nullptr, 0};
        TestLog log;
        log->RegisterChannel(&channel);
        log->Init();
        log->Write(LocationIn("W"), &channel, LOGLEVEL_INFO, "kept\n");
        log->Shutdown();
        EXPECT_EQ(log.ConsoleTexts(),
                  (std::vector<std::string>{"Logging Initialized\n", "kept\n", "Shutting down logging\n"}));
        for (const std::string& name : c.expectedFiles) {
            const std::string text = tree.Read(name);
            EXPECT_NE(text.find("[chan] (W) - kept\n"), std::string::npos) << name;
        }
    }
}

// The asserts are recorded rather than stopping the run, and they must come in the order of the
// calls. The log is never initialized here.
TEST(ZelLog, BrokenInvariantsAreAssertedAndHarmless)
{
    RecordedAsserts asserts;
    TestLog log;
    // A null channel is refused with false and the assert "channel".
    EXPECT_FALSE(log->Write(LocationIn("W"), nullptr, LOGLEVEL_INFO, "no channel\n"));

    const zelStr function("f");
    zelLogChannel channel{"zel", "zeldefault.log", nullptr, 0};
    const zelLogRecord record = MakeRecord("text\n", &channel, LOGLEVEL_INFO, function);
    char untouched = '#';
    // With a size of 0, not even a zero byte is written, yet the full length of 22 comes back and
    // "bufferSize >= 1" is asserted.
    EXPECT_EQ(log->FormatEntryToBuffer(&untouched, 0, record, false), std::string("INFO [zel] (f) - text\n").size());
    EXPECT_EQ(untouched, '#');
    EXPECT_EQ(asserts.Conditions(), (std::vector<std::string>{"channel", "bufferSize >= 1"}));
}
