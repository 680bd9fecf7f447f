// The assertion handler: the report, its numbered file with the backtrace, the question
// and what its answer does.
#include "reduda/zelAssert.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>

#include <fmt/format.h>

#include "platform/platformApp.h"
#include "platform/platformAssert.h"
#include "reduda/text/kstring.h"
#include "reduda/zelAssertIgnoreList.h"

namespace
{
std::atomic<zelAssertHook> s_hook{nullptr};
std::atomic<zelAssertQuestion> s_question{nullptr};
std::atomic<zelAssertMessageBox> s_messageBox{nullptr};

constexpr uint32_t MessageBoxIconError = 0x10;
constexpr const char* MessageBoxCaption = "Zel Assertion Failure";
// The message box's two buttons, in order, each as "identifier,flags,text" on a line of its
// own: "Exit" (identifier 0, flags 3: the default and the cancel button) and "Continue".
constexpr const char* MessageBoxButtons = "0,3,Exit\n1,0,Continue\n";
constexpr int MessageBoxContinue = 1;

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The report writer: printf-style text into the open report file, nothing without one.
void ReportPrintf(std::FILE* file, const char* format, ...)
{
    if (!file)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
}

// Holds the ignore list's lock for a scope, shared or exclusive.
class zelIgnoreListLock
{
public:
    explicit zelIgnoreListLock(bool bExclusive) : m_bExclusive(bExclusive)
    {
        m_bExclusive ? zelAssertLockExclusive() : zelAssertLockShared();
    }
    ~zelIgnoreListLock() { m_bExclusive ? zelAssertUnlockExclusive() : zelAssertUnlockShared(); }
    zelIgnoreListLock(const zelIgnoreListLock&) = delete;
    zelIgnoreListLock& operator=(const zelIgnoreListLock&) = delete;

private:
    bool m_bExclusive;
};

int AskMessageBox(const char* report)
{
    zelAssertMessageBox messageBox = s_messageBox.load();
    const int answer = messageBox ? messageBox(MessageBoxIconError, MessageBoxCaption, report, MessageBoxButtons)
                                  : zelPlatformApp::Get().ShowMessageBox(MessageBoxIconError, MessageBoxCaption,
                                                                         report, MessageBoxButtons);
    // Only "Continue" goes on; "Exit", and a message box that could not be shown, end.
    return answer == MessageBoxContinue ? ZEL_ASSERT_IGNORE : ZEL_ASSERT_EXIT;
}
}

zelAssertHook zelSetAssertHook(zelAssertHook hook)
{
    return s_hook.exchange(hook);
}

zelAssertQuestion zelSetAssertQuestion(zelAssertQuestion question)
{
    return s_question.exchange(question);
}

zelAssertMessageBox zelSetAssertMessageBox(zelAssertMessageBox messageBox)
{
    return s_messageBox.exchange(messageBox);
}

void zelAssertAlwaysIgnore(const zelAssertRecord& record)
{
    g_assertIgnoreList.Add(record.m_pszFile, record.m_dwLine);
}

const char* zelAssertDetail::ShortenFile(const char* file)
{
    if (!file)
        return "";
    size_t length = 0;
    while (file[length] != '\0')
        ++length;
    int separators = 0;
    for (size_t i = length; i-- > 1;) {
        if (IsSeparator(file[i]) && ++separators == 3)
            return file + i;
    }
    return file;
}

void zelAssertDetail::FormatReport(char* buffer, const char* message, const char* condition, const char* shortFile,
                                   uint32_t line)
{
    const auto result = fmt::format_to_n(buffer, ReportBufferSize - 1,
                                         "Assertion failed.\n\nMessage: {}\nCondition: {}\nFile: ...{}\nLine: {}\n",
                                         message, condition, shortFile, line);
    *result.out = '\0';
}

std::FILE* zelAssertDetail::OpenReportFile()
{
    zelStr path;
    for (uint32_t n = 0; n < ReportFileCount; ++n) {
        char name[32];
        *fmt::format_to_n(name, sizeof name - 1, "assert_{:04}.txt", n).out = '\0';
        path = ResolveBasePath(name);
        zelReportCreate outcome = zelReportCreate::Failed;
        std::FILE* file = zelAssertCreateReportFile(path.c_str(), outcome);
        if (outcome == zelReportCreate::Created)
            return file;
        if (outcome == zelReportCreate::Failed)
            return nullptr;
    }
    // Every number is taken: the last one is written again.
    return zelAssertReplaceReportFile(path.c_str());
}

// Kept whole (the compiler would split off all but the hook test into a clone of its
// own), so that the first address of the backtrace lies in the handler itself.
__attribute__((noclone)) void zelAssertHandler(const char* message, const char* condition, const char* file,
                                               uint32_t line)
{
    if (zelAssertHook hook = s_hook.load()) {
        hook(message, condition, file, line);
        return;
    }

    if (!message)
        message = "N/A";
    if (!condition)
        condition = "";
    const char* shortFile = zelAssertDetail::ShortenFile(file);
    char report[zelAssertDetail::ReportBufferSize];
    zelAssertDetail::FormatReport(report, message, condition, shortFile, line);

    if (g_assertIgnoreList.Contains(shortFile, line))
        return;

    uint64_t frames[zelAssertDetail::MaxBacktraceFrames];
    const uint32_t frameCount = zelAssertCaptureBacktrace(frames, zelAssertDetail::MaxBacktraceFrames);

    std::FILE* reportFile = zelAssertDetail::OpenReportFile();
    ReportPrintf(reportFile, "%s\nBacktrace:\n", report);
    for (uint32_t i = 0; i < frameCount && frames[i] != 0; ++i)
        ReportPrintf(reportFile, "%016llx\n", static_cast<unsigned long long>(frames[i]));
    if (reportFile)
        std::fclose(reportFile);

    const zelAssertRecord record{message, condition, shortFile, line};
    const zelAssertQuestion question = s_question.load();
    int answer = question ? question(record) : zelAssertAskPlatform(record);
    if (answer == ZEL_ASSERT_CANNOT_ASK)
        answer = AskMessageBox(report);

    switch (answer) {
    case ZEL_ASSERT_BREAK:
        if (zelPlatformApp::Get().IsDebuggerPresent())
            zelPlatformApp::Get().DebugBreak();
        return;
    case ZEL_ASSERT_EXIT:
        // abort flushes no C stream: what the program printed before would be lost.
        std::fflush(stdout);
        zelPlatformApp::Get().Abort();
        // Abort of the base application does nothing; exit must still end the process.
        std::abort();
    default:
        return;
    }
}

zelAssertIgnoreList::~zelAssertIgnoreList()
{
    const zelIgnoreListLock lock(true);
    m_entries.Clear();
}

bool zelAssertIgnoreList::Contains(const char* file, uint32_t line)
{
    const zelIgnoreListLock lock(false);
    for (uint32_t i = 0; i < m_entries.Length(); ++i)
        if (m_entries[i].m_pszFile == file && m_entries[i].m_dwLine == line)
            return true;
    return false;
}

void zelAssertIgnoreList::Add(const char* file, uint32_t line)
{
    const zelIgnoreListLock lock(true);
    zelAssertIgnoreEntry& entry = m_entries.Append();
    entry.m_pszFile = file;
    entry.m_dwLine = line;
}
