// The Windows console: with "-stdout", standard output when it is a console; a process
// without standard output attaches to its parent's console or opens one of its own.
// A file or a pipe is no console. Typed keys come from the C runtime's keyboard.
#include <windows.h>
#include <conio.h>

#include <cstdio>

#include "platform/platformApp.h"
#include "platform/platformConsole.h"

namespace
{
class zelKeyboardKeys final : public zelKeySource
{
public:
    bool KeyWaiting() override { return _kbhit() != 0; }
    int ReadKey() override { return _getch(); }
};

constinit zelConsoleLineEditor s_lineEditor;
constinit zelKeyboardKeys s_keyboardKeys;

void Echo(const char* bytes, size_t length)
{
    zelPlatformConsole::Get().Write(bytes, length);
}

bool IsHandleSet(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// A console is a character device that answers the console-mode query; a file, a pipe
// or the null device is not.
bool IsRealConsole(HANDLE handle)
{
    DWORD mode = 0;
    return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

class zelPlatformConsoleWindows final : public zelPlatformConsole
{
public:
    constexpr zelPlatformConsoleWindows() = default;

    void Init() override
    {
        if (!zelPlatformApp::Get().CheckParam("-stdout")) {
            m_bFailed = false;
            m_bActive = false;
            return;
        }
        m_hOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        m_bRealConsole = false;
        if (IsHandleSet(m_hOutput)) {
            if (IsRealConsole(m_hOutput)) {
                m_bActive = true;
                m_bRealConsole = true;
            }
        } else {
            using AttachConsoleFunction = BOOL(WINAPI*)(DWORD);
            const HMODULE kernel = GetModuleHandleA("kernel32.dll");
            const auto attach = kernel ? reinterpret_cast<AttachConsoleFunction>(reinterpret_cast<void*>(
                                             GetProcAddress(kernel, "AttachConsole")))
                                       : nullptr;
            if (attach && attach(ATTACH_PARENT_PROCESS)) {
                m_hOutput = GetStdHandle(STD_OUTPUT_HANDLE);
                if (IsHandleSet(m_hOutput))
                    m_bActive = true;
            }
            if (!IsHandleSet(m_hOutput) && AllocConsole()) {
                m_hOutput = GetStdHandle(STD_OUTPUT_HANDLE);
                if (IsHandleSet(m_hOutput))
                    m_bActive = true;
            }
            if (!m_bActive) {
                m_bFailed = true;
                return;
            }
            SetConsoleTitleA("Dedicated Console");
        }
        if (m_bActive)
            zelPlatformApp::Get().Print("Dedicated console initialized\n");
        else
            m_bFailed = true;
    }

    bool EnsureInit() override
    {
        if (!m_bActive && !m_bFailed)
            Init();
        return IsActive();
    }

    bool IsActive() override { return m_bActive && !m_bFailed; }
    bool IsConsole() override { return m_bRealConsole; }
    bool HasFailed() override { return m_bFailed; }

    void Write(const char* bytes, size_t length) override
    {
        if (!IsActive())
            return;
        if (m_bRealConsole) {
            std::fwrite(bytes, 1, length, stdout);
            std::fflush(stdout);
            return;
        }
        DWORD written = 0;
        WriteFile(m_hOutput, bytes, static_cast<DWORD>(length), &written, nullptr);
    }

    zelStr ReadLine() override
    {
        if (!IsActive())
            return zelStr();
        const char* line = s_lineEditor.Poll(m_pKeys ? *m_pKeys : s_keyboardKeys, &Echo);
        return line ? zelStr(line) : zelStr();
    }

    void SetKeySource(zelKeySource* source) override { m_pKeys = source; }

private:
    HANDLE m_hOutput = nullptr;
    bool m_bFailed = false;
    bool m_bActive = false;
    bool m_bRealConsole = false;
    zelKeySource* m_pKeys = nullptr;
};

constinit zelPlatformConsoleWindows s_console;
}

zelPlatformConsole& zelPlatformConsole::Get()
{
    return s_console;
}
