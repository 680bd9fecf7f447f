#pragma once
// Engine assertions: always compiled in. A failed assertion calls the one handler with
// an optional message, the condition's text, the source file and the line. The handler
// writes a report with a backtrace into the next free assert_NNNN.txt below the base
// path, then asks the user: break in the debugger, ignore this once, ignore this site
// for the rest of the run, or exit. It returns when the assertion is to be ignored, and
// the code after it goes on.

#include <cstdint>
#include <cstdio>

void zelAssertHandler(const char* message, const char* condition, const char* file, uint32_t line);

// Tests install a hook that sees every failed assertion in place of the handler's own
// work; it returns the hook that was installed before (null: none).
using zelAssertHook = void (*)(const char* message, const char* condition, const char* file, uint32_t line);
zelAssertHook zelSetAssertHook(zelAssertHook hook);

// What the question is shown: the message ("N/A" when there was none), the condition,
// the shortened file (the last three components with their leading separator) and the line.
struct zelAssertRecord
{
    const char* m_pszMessage;
    const char* m_pszCondition;
    const char* m_pszFile;
    uint32_t m_dwLine;
};

// The answers of the question.
enum zelAssertAnswer : int
{
    ZEL_ASSERT_CANNOT_ASK = -1,  // no question could be shown: the message box asks instead
    ZEL_ASSERT_IGNORE = 0,       // "Ignore This Assert", "Always Ignore This Assert", closed
    ZEL_ASSERT_BREAK = 1,        // "Break in Debugger"
    ZEL_ASSERT_EXIT = 2,         // "Exit"
};

// The question asked after the report is written. The platform's own asks with dialog 2000
// on Windows and on the terminal elsewhere; a test puts its own in place. "Always Ignore
// This Assert" calls zelAssertAlwaysIgnore with the record, then answers ZEL_ASSERT_IGNORE.
using zelAssertQuestion = int (*)(const zelAssertRecord& record);
zelAssertQuestion zelSetAssertQuestion(zelAssertQuestion question);  // null: the platform's
int zelAssertAskPlatform(const zelAssertRecord& record);

// The fallback when the question could not be shown: the application's message box
// (zelPlatformApp::ShowMessageBox) unless a test puts its own in place.
using zelAssertMessageBox = int (*)(uint32_t flags, const char* caption, const char* text, const char* buttons);
zelAssertMessageBox zelSetAssertMessageBox(zelAssertMessageBox messageBox);  // null: the application's

// Silences the record's site (its file text by address, and its line) until the process ends.
void zelAssertAlwaysIgnore(const zelAssertRecord& record);

// The parts of the handler, for the handler and its tests.
namespace zelAssertDetail
{
constexpr uint32_t ReportBufferSize = 256;  // the report text keeps at most 255 characters
constexpr uint32_t ReportFileCount = 10000; // assert_0000.txt to assert_9999.txt
constexpr uint32_t MaxBacktraceFrames = 128;

// The file text from its third separator ('\' or '/') counted from the end on, or the
// whole text when it has fewer than three (the first character is never looked at).
const char* ShortenFile(const char* file);

// Formats the report into buffer (ReportBufferSize bytes), cut at 255 characters.
void FormatReport(char* buffer, const char* message, const char* condition, const char* shortFile, uint32_t line);

// Creates the first free assert_NNNN.txt resolved against the base path, exclusively, so
// that two threads never choose the same one; all taken: assert_9999.txt is replaced.
// Null when no file could be made: a name taken by something else than a file, or an
// error other than "exists", means no report.
std::FILE* OpenReportFile();
}

// zelAssert(cond): the condition's text is the expression as written.
// zelAssertText(cond, text): for an expression whose written form is not the text the
// engine reports for it.
#define zelAssert(cond) zelAssertText(cond, #cond)
#define zelAssertText(cond, text)                                                          \
    do {                                                                                   \
        if (!(cond))                                                                       \
            zelAssertHandler(nullptr, text, __FILE__, static_cast<uint32_t>(__LINE__));    \
    } while (0)
#define zelAssertMsg(cond, message)                                                        \
    do {                                                                                   \
        if (!(cond))                                                                       \
            zelAssertHandler(message, #cond, __FILE__, static_cast<uint32_t>(__LINE__));   \
    } while (0)
