// The helper thread of zel_probe -assertdialog and the four assertion sites it answers.
#include "../assertDialogPress.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/platformApp.h"
#include "reduda/zelAssert.h"

namespace
{
constexpr int ExitDialogProblem = 4;
// Both the wait for a dialog to appear and the wait for it to close give up after 20 s, polling
// every 20 ms, at most 1000 polls.
constexpr DWORD WaitMilliseconds = 20000;
constexpr DWORD PollMilliseconds = 20;

struct zelDialogStep
{
    int m_iButton;
    const char* m_pszName;
};

// In the order of the sites below.
constexpr zelDialogStep Steps[] = {
    {2000, "break"},
    {2001, "ignore"},
    {2002, "always ignore"},
    {2003, "exit"},
};

// The line of the site that fails next, for control 2007.
volatile uint32_t s_siteLine = 0;

std::string Narrow(const std::wstring& wide)
{
    std::string text;
    for (wchar_t c : wide)
        text += c < 0x80 ? static_cast<char>(c) : '?';
    return text;
}

std::string ControlText(HWND dialog, int id)
{
    // Zeroed first, so a failed read gives an empty string; longer texts are cut to 511
    // characters.
    wchar_t buffer[512] = {};
    GetDlgItemTextW(dialog, id, buffer, 512);
    return Narrow(buffer);
}

[[noreturn]] void Fail(const std::string& why)
{
    std::printf("dialog problem: %s\n", why.c_str());
    std::fflush(stdout);
    // _Exit ends the process at once, without atexit handlers or static destructors, while the
    // main thread may still be inside a dialog.
    std::_Exit(ExitDialogProblem);
}

HWND FindDialog()
{
    for (DWORD waited = 0; waited < WaitMilliseconds; waited += PollMilliseconds) {
        HWND window = FindWindowW(nullptr, L"Zel Assertion Failed");
        DWORD process = 0;
        if (window)
            GetWindowThreadProcessId(window, &process);
        // Only a visible window of this process counts, so a window with the same caption in
        // another process is ignored.
        if (window && process == GetCurrentProcessId() && IsWindowVisible(window))
            return window;
        Sleep(PollMilliseconds);
    }
    return nullptr;
}

void PressButtons()
{
    // The dialog shows the file shortened and prefixed with "...", so the expected text is built
    // the same way from this file's own path.
    const std::string file = std::string("...") + zelAssertDetail::ShortenFile(__FILE__);
    for (const zelDialogStep& step : Steps) {
        HWND dialog = FindDialog();
        if (!dialog)
            Fail(std::string("no dialog for ") + step.m_pszName);
        const std::string condition = ControlText(dialog, 2004);
        const std::string message = ControlText(dialog, 2005);
        const std::string shownFile = ControlText(dialog, 2006);
        const std::string line = ControlText(dialog, 2007);
        std::printf("dialog %s: condition '%s' message '%s' file '%s' line '%s'\n", step.m_pszName,
                    condition.c_str(), message.c_str(), shownFile.c_str(), line.c_str());
        std::fflush(stdout);
        // "value == 0" is the condition text of all four sites; the message must name the step,
        // and the line must be the one its site stored.
        if (condition != "value == 0" || message != std::string("press ") + step.m_pszName || shownFile != file ||
            line != std::to_string(s_siteLine))
            Fail(std::string("the controls of the ") + step.m_pszName + " dialog differ");
        SendMessageW(GetDlgItem(dialog, step.m_iButton), BM_CLICK, 0, 0);
        // Waits until the dialog is destroyed, so the next FindDialog cannot find this same window
        // again.
        for (DWORD waited = 0; IsWindow(dialog); waited += PollMilliseconds) {
            if (waited >= WaitMilliseconds)
                Fail(std::string("the ") + step.m_pszName + " dialog stays");
            Sleep(PollMilliseconds);
        }
    }
}

// One site each; the value is never 0, so every assertion fails. It comes from a
// volatile, so that the compiler cannot know that.
volatile int s_one = 1;

void BreakSite(int value)
{
    // __LINE__ + 1 is the line of the assertion below, which control 2007 has to show.
    s_siteLine = __LINE__ + 1;
    zelAssertMsg(value == 0, "press break");
}

void IgnoreSite(int value)
{
    s_siteLine = __LINE__ + 1;
    zelAssertMsg(value == 0, "press ignore");
}

void AlwaysIgnoreSite(int value)
{
    s_siteLine = __LINE__ + 1;
    zelAssertMsg(value == 0, "press always ignore");
}

void ExitSite(int value)
{
    s_siteLine = __LINE__ + 1;
    zelAssertMsg(value == 0, "press exit");
}
}

bool zelProbeAssertDialog()
{
    // Detached, so the main thread can block in each dialog while the helper answers it in the
    // order of Steps.
    std::thread(&PressButtons).detach();
    BreakSite(s_one);
    zelPlatformApp::PrintFmt("break returned\n");
    IgnoreSite(s_one);
    zelPlatformApp::PrintFmt("ignore returned\n");
    AlwaysIgnoreSite(s_one);
    zelPlatformApp::PrintFmt("always ignore returned\n");
    // The second call at the same site gets no dialog, so the helper's fourth and last dialog
    // belongs to ExitSite.
    AlwaysIgnoreSite(s_one);
    zelPlatformApp::PrintFmt("always ignored site returned at once\n");
    // Flushed here because the exit button ends the process through abort, which does not flush
    // standard output.
    std::fflush(stdout);
    ExitSite(s_one);
    zelPlatformApp::PrintFmt("exit returned\n");
    return true;
}
