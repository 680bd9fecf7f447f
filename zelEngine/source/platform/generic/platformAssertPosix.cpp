// The assertion handler's POSIX pieces: a pthread reader/writer lock, report files made
// with O_CREAT | O_EXCL, the backtrace from the unwinder of the C++ runtime, and the
// question on the terminal.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <unwind.h>

#include <cerrno>
#include <string>

#include "platform/generic/platformAssertPosix.h"
#include "platform/generic/posixPath.h"
#include "platform/platformAssert.h"

namespace
{
// The lock around the ignore list. The shared pair below reads it and the exclusive pair writes
// it. The static initializer makes it usable before any constructor runs.
constinit pthread_rwlock_t s_ignoreListLock = PTHREAD_RWLOCK_INITIALIZER;

constexpr const char* QuestionCaption = "Zel Assertion Failed";
constexpr const char* AnswerTexts[] = {"Break in Debugger", "Ignore This Assert", "Always Ignore This Assert",
                                       "Exit"};

// These are the permissions asked for when a report file is created; the process umask still
// removes bits from them.
constexpr mode_t ReportFileMode = 0666;

std::FILE* OpenForText(int fd)
{
    // Takes ownership of fd. A negative descriptor passes through as null, and a descriptor that
    // fdopen cannot wrap is closed here, so the caller only ever has a FILE to close.
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, "w");
    if (!file)
        close(fd);
    return file;
}

// The state that _Unwind_Backtrace hands to each CollectFrame call through its void pointer.
struct zelBacktraceWalk
{
    uint64_t* m_pAddresses;
    uint32_t m_dwCapacity;
    uint32_t m_dwCount;
    bool m_bSkippedOwnFrame;
};

_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void* argument)
{
    zelBacktraceWalk& walk = *static_cast<zelBacktraceWalk*>(argument);
    // The first frame the walk reports is dropped without being recorded.
    if (!walk.m_bSkippedOwnFrame) {
        walk.m_bSkippedOwnFrame = true;
        return _URC_NO_REASON;
    }
    const uint64_t address = static_cast<uint64_t>(_Unwind_GetIP(context));
    // A zero address or a full buffer stops the walk, so the count never passes capacity. For
    // example, with capacity 2 and five frames, one is skipped, two are stored and the next call
    // ends the walk.
    if (address == 0 || walk.m_dwCount == walk.m_dwCapacity)
        return _URC_END_OF_STACK;
    walk.m_pAddresses[walk.m_dwCount++] = address;
    return _URC_NO_REASON;
}

// One line of input: false at its end (or a read error) before any character.
bool ReadAnswerLine(int in, std::string& line)
{
    line.clear();
    for (;;) {
        char c = 0;
        const ssize_t got = read(in, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        // End of input or a read error still returns true when characters were already read, so a
        // last line without a newline counts as an answer.
        if (got != 1)
            return !line.empty();
        // For a "2\r\n" input, '\r' ends the answer and the '\n' is read next time as an empty
        // line.
        if (c == '\n' || c == '\r')
            return true;
        line += c;
    }
}
}

void zelAssertLockShared()
{
    pthread_rwlock_rdlock(&s_ignoreListLock);
}

void zelAssertUnlockShared()
{
    pthread_rwlock_unlock(&s_ignoreListLock);
}

void zelAssertLockExclusive()
{
    pthread_rwlock_wrlock(&s_ignoreListLock);
}

void zelAssertUnlockExclusive()
{
    pthread_rwlock_unlock(&s_ignoreListLock);
}

std::FILE* zelAssertCreateReportFile(const char* path, zelReportCreate& outcome)
{
    const int fd = open(zelPosixPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ReportFileMode);
    if (fd < 0) {
        outcome = errno == EEXIST ? zelReportCreate::Exists : zelReportCreate::Failed;
        return nullptr;
    }
    std::FILE* file = OpenForText(fd);
    outcome = file ? zelReportCreate::Created : zelReportCreate::Failed;
    return file;
}

std::FILE* zelAssertReplaceReportFile(const char* path)
{
    return OpenForText(open(zelPosixPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ReportFileMode));
}

__attribute__((noinline)) uint32_t zelAssertCaptureBacktrace(uint64_t* addresses, uint32_t capacity)
{
    zelBacktraceWalk walk{addresses, capacity, 0, false};
    _Unwind_Backtrace(&CollectFrame, &walk);
    return walk.m_dwCount;
}

int zelAssertAskOnTerminal(const zelAssertRecord& record, int in, std::FILE* out)
{
    char report[zelAssertDetail::ReportBufferSize];
    zelAssertDetail::FormatReport(report, record.m_pszMessage, record.m_pszCondition, record.m_pszFile,
                                  record.m_dwLine);
    std::fprintf(out, "%s\n%s\n", QuestionCaption, report);
    std::string line;
    // Any line that matches no answer prints the four choices again, such as "5" or the empty line
    // left by "\r\n".
    for (;;) {
        for (int i = 0; i < 4; ++i)
            std::fprintf(out, "%d. %s\n", i + 1, AnswerTexts[i]);
        std::fflush(out);
        // End of input with nothing typed is taken as ignore.
        if (!ReadAnswerLine(in, line))
            return ZEL_ASSERT_IGNORE;
        if (line == "1")
            return ZEL_ASSERT_BREAK;
        if (line == "2")
            return ZEL_ASSERT_IGNORE;
        if (line == "3") {
            // The assert is added to the ignore list before this call is ignored.
            zelAssertAlwaysIgnore(record);
            return ZEL_ASSERT_IGNORE;
        }
        if (line == "4")
            return ZEL_ASSERT_EXIT;
    }
}

int zelAssertAskPlatform(const zelAssertRecord& record)
{
    // Without a terminal on standard input nobody can answer, so the caller decides. The question
    // itself goes to standard error.
    if (!isatty(STDIN_FILENO))
        return ZEL_ASSERT_CANNOT_ASK;
    return zelAssertAskOnTerminal(record, STDIN_FILENO, stderr);
}
