// The Windows console: with "-stdout", standard output when it is a console; a process
// without standard output attaches to its parent's console or opens one of its own.
// A file or a pipe is no console. Typed keys come from the C runtime's keyboard.
#include <windows.h>
#include <conio.h>

#include <cstdio>

#include "platform/platformConsole.h"

namespace
{
class zelKeyboardKeys final : public zelKeySource
{
public:
    bool KeyWaiting() override { return _kbhit() != 0; }
    int ReadKey() override { return _getch(); }
};

constinit zelKeyboardKeys s_keyboardKeys;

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

class zelPlatformConsoleWindows final : public zelPlatformConsoleCommon
{
public:
    constexpr zelPlatformConsoleWindows() = default;

    void Write(const char* bytes, size_t length) override
    {
        if (!IsActive())
            return;
        if (IsConsole()) {
            std::fwrite(bytes, 1, length, stdout);
            std::fflush(stdout);
            return;
        }
        DWORD written = 0;
        WriteFile(m_hOutput, bytes, static_cast<DWORD>(length), &written, nullptr);
    }

private:
    Output OpenOutput() override
    {
        m_hOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        if (IsHandleSet(m_hOutput))
            return IsRealConsole(m_hOutput) ? Output::RealConsole : Output::None;

        using AttachConsoleFunction = BOOL(WINAPI*)(DWORD);
        const HMODULE kernel = GetModuleHandleA("kernel32.dll");
        const auto attach = kernel ? reinterpret_cast<AttachConsoleFunction>(
                                         reinterpret_cast<void*>(GetProcAddress(kernel, "AttachConsole")))
                                   : nullptr;
        if (attach && attach(ATTACH_PARENT_PROCESS))
            m_hOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        if (!IsHandleSet(m_hOutput) && AllocConsole())
            m_hOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        if (!IsHandleSet(m_hOutput))
            return Output::None;
        SetConsoleTitleA("Dedicated Console");
        return Output::OpenedConsole;
    }

    zelKeySource* PlatformKeys() override { return &s_keyboardKeys; }

    HANDLE m_hOutput = nullptr;
};

constinit zelPlatformConsoleWindows s_console;
}

zelPlatformConsole& zelPlatformConsole::Get()
{
    return s_console;
}
