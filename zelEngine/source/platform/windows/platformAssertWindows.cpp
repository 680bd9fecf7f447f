// The assertion handler's Windows pieces: a slim reader/writer lock, report files made
// with _wsopen and _O_EXCL (msvcrt's fopen knows no "x"), the backtrace walked with the
// x64 unwind tables, and the question as dialog 2000 of the program's resources.
#include "platform/windows/windowsIncludes.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/platformAssert.h"
#include "platform/windows/wideText.h"
#include "reduda/zelAssert.h"

namespace
{
// Supplies the Windows side of the assertion handler. The four lock calls guard the ignore list
// through one slim reader/writer lock. Two functions open report files as text streams, one
// refusing a name that is already taken and one truncating. The backtrace is walked frame by frame
// from the caller's registers, and the question is put through a modal dialog whose procedure maps
// each button to a ZEL_ASSERT_ answer. The dialog gets the assertion record as its creation
// parameter and keeps it in the window's user data, so the always-ignore button can reach it
// later.
constinit SRWLOCK s_ignoreListLock = SRWLOCK_INIT;

// Dialog 2000 and its controls (platform/windows/zelAssertDialog.rc).
constexpr int DialogAssert = 2000;
constexpr int ButtonBreak = 2000;
constexpr int ButtonIgnore = 2001;
constexpr int ButtonAlwaysIgnore = 2002;
constexpr int ButtonExit = 2003;
constexpr int EditCondition = 2004;
constexpr int EditMessage = 2005;
constexpr int LabelFile = 2006;
constexpr int LabelLine = 2007;

// Shared by both report openers: the create path adds _O_EXCL and the replace path adds _O_TRUNC.
// _O_NOINHERIT keeps the descriptor out of child processes.
constexpr int ReportOpenFlags = _O_WRONLY | _O_CREAT | _O_TEXT | _O_NOINHERIT;

// Wraps a descriptor from _wsopen_s in a FILE stream. A negative descriptor gives null, and when
// _fdopen fails the descriptor is closed here, because no stream took ownership of it.
std::FILE* OpenForText(int fd)
{
    if (fd < 0)
        return nullptr;
    std::FILE* file = _fdopen(fd, "wt");
    if (!file)
        _close(fd);
    return file;
}

std::wstring Wide(const char* text)
{
    std::wstring wide;
    zelUtf8ToWide(text, wide);
    return wide;
}

INT_PTR CALLBACK AssertDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        // Stored first so that later WM_COMMAND messages, which carry no record, can read it back.
        // The record outlives the dialog because DialogBoxParamW is modal and returns only after
        // EndDialog.
        SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
        const zelAssertRecord& record = *reinterpret_cast<const zelAssertRecord*>(lParam);
        SetDlgItemTextW(dialog, EditMessage, Wide(record.m_pszMessage).c_str());
        SetDlgItemTextW(dialog, EditCondition, Wide(record.m_pszCondition).c_str());
        // The file label shows an ellipsis followed by the full path.
        SetDlgItemTextW(dialog, LabelFile, (L"..." + Wide(record.m_pszFile)).c_str());
        // TRUE prints the line number as a signed value.
        SetDlgItemInt(dialog, LabelLine, record.m_dwLine, TRUE);
        RECT own{};
        RECT desktop{};
        GetWindowRect(dialog, &own);
        GetWindowRect(GetDesktopWindow(), &desktop);
        // Centres the dialog on the desktop: a 1920-wide desktop and a 400-wide dialog give left =
        // (1920 - 400) / 2 = 760.
        const int left = ((desktop.right - desktop.left) - (own.right - own.left)) / 2;
        const int top = ((desktop.bottom - desktop.top) - (own.bottom - own.top)) / 2;
        SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case ButtonBreak:
            EndDialog(dialog, ZEL_ASSERT_BREAK);
            return TRUE;
        case ButtonAlwaysIgnore: {
            // Read back from the user data stored in WM_INITDIALOG.
            const auto* record = reinterpret_cast<const zelAssertRecord*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
            zelAssertAlwaysIgnore(*record);
            EndDialog(dialog, ZEL_ASSERT_IGNORE);
            return TRUE;
        }
        case ButtonExit:
            EndDialog(dialog, ZEL_ASSERT_EXIT);
            return TRUE;
        case ButtonIgnore:
        case IDCANCEL:  // the close button, Escape
            EndDialog(dialog, ZEL_ASSERT_IGNORE);
            return TRUE;
        default:
            return FALSE;
        }
    // The close message gives the same answer as Ignore.
    case WM_CLOSE:
        EndDialog(dialog, ZEL_ASSERT_IGNORE);
        return TRUE;
    default:
        return FALSE;
    }
}
}

void zelAssertLockShared()
{
    AcquireSRWLockShared(&s_ignoreListLock);
}

void zelAssertUnlockShared()
{
    ReleaseSRWLockShared(&s_ignoreListLock);
}

void zelAssertLockExclusive()
{
    AcquireSRWLockExclusive(&s_ignoreListLock);
}

void zelAssertUnlockExclusive()
{
    ReleaseSRWLockExclusive(&s_ignoreListLock);
}

std::FILE* zelAssertCreateReportFile(const char* path, zelReportCreate& outcome)
{
    std::wstring wide;
    if (!zelUtf8ToWide(path, wide)) {
        outcome = zelReportCreate::Failed;
        return nullptr;
    }
    int fd = -1;
    // _O_EXCL makes the open fail when the name exists, so an existing report is never
    // overwritten.
    const errno_t error = _wsopen_s(&fd, wide.c_str(), ReportOpenFlags | _O_EXCL, _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (error != 0 || fd < 0) {
        // A folder of that name gives EACCES, as a file that may not be written does;
        // only the folder means the name is taken.
        const bool bTaken = error == EEXIST || GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
        // Failed covers a path that is not valid UTF-8 and any open error other than a taken name.
        outcome = bTaken ? zelReportCreate::Exists : zelReportCreate::Failed;
        return nullptr;
    }
    std::FILE* file = OpenForText(fd);
    outcome = file ? zelReportCreate::Created : zelReportCreate::Failed;
    return file;
}

std::FILE* zelAssertReplaceReportFile(const char* path)
{
    std::wstring wide;
    if (!zelUtf8ToWide(path, wide))
        return nullptr;
    int fd = -1;
    // _O_TRUNC empties an existing file, and _O_CREAT makes a new one when none exists.
    if (_wsopen_s(&fd, wide.c_str(), ReportOpenFlags | _O_TRUNC, _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0)
        return nullptr;
    return OpenForText(fd);
}

// noinline keeps this function as a real frame, which the first pass skips so that the caller's
// return address is recorded first.
__attribute__((noinline)) uint32_t zelAssertCaptureBacktrace(uint64_t* addresses, uint32_t capacity)
{
    CONTEXT context{};
    RtlCaptureContext(&context);
    uint32_t count = 0;
    // The first Rip lies inside this function and is not recorded.
    bool bOwnFrame = true;
    // Stops when Rip becomes zero, at the end of the chain, or when the buffer is full. With a
    // capacity of 0 nothing is written and 0 is returned.
    while (context.Rip != 0 && count < capacity) {
        if (!bOwnFrame)
            addresses[count++] = context.Rip;
        bOwnFrame = false;
        DWORD64 imageBase = 0;
        // Looks up the unwind data of the function that holds Rip; imageBase receives the base of
        // that function's module.
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
        if (function) {
            void* handlerData = nullptr;
            DWORD64 establisherFrame = 0;
            // Rewrites context in place to the caller's registers, so the next pass sees the
            // caller's Rip and Rsp.
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData,
                             &establisherFrame, nullptr);
        } else {
            // A leaf function: its return address is on the top of the stack.
            context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
            // Pops the return address, which leaves Rsp as it was in the caller.
            context.Rsp += sizeof(DWORD64);
        }
    }
    return count;
}

int zelAssertAskPlatform(const zelAssertRecord& record)
{
    // The template comes from the executable's own resources, and the dialog has no owner window.
    // The call blocks until the procedure calls EndDialog.
    const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(DialogAssert), nullptr,
                                           &AssertDialogProc, reinterpret_cast<LPARAM>(&record));
    if (result == ZEL_ASSERT_BREAK || result == ZEL_ASSERT_IGNORE || result == ZEL_ASSERT_EXIT)
        return static_cast<int>(result);
    // -1: the dialog could not be made, so no question was shown.
    return ZEL_ASSERT_CANNOT_ASK;
}
