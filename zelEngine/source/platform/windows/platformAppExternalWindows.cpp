// The application object of Windows console tools.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platformAppExternal.h"
#include "platform/windows/wideText.h"
#include "reduda/zelAssert.h"

namespace
{
// Console text attributes of the print family.
WORD ConsoleAttribute(zelConsoleColor color)
{
    switch (color) {
    // Only these four colours have attributes; any other value gives 0.
    case zelConsoleColor::Red: return 12;
    case zelConsoleColor::Yellow: return 14;
    case zelConsoleColor::Green: return 10;
    case zelConsoleColor::Blue: return 9;
    }
    return 0;
}

class zelPlatformAppExternalWindows final : public zelPlatformAppExternal
{
public:
    constexpr zelPlatformAppExternalWindows() = default;

    // The base class's pre-initialisation runs first. COM is then initialised with flags 0, the
    // multithreaded apartment.
    void PreInit() override
    {
        zelPlatformApp::PreInit();
        CoInitializeEx(nullptr, 0);
    }

    const char* GetBaseDirectory() override
    {
        // The result lives in a static string, so the returned pointer stays valid until the next
        // call overwrites it. psapi is loaded and freed on each call.
        static zelStr s_directory;
        HMODULE psapi = LoadLibraryA("psapi.dll");
        if (!psapi) {
            Warning("Couldn't load psapi.dll\n");
            return nullptr;
        }
        using GetModuleFileNameExWFunction = DWORD(WINAPI*)(HANDLE, HMODULE, LPWSTR, DWORD);
        const auto getModuleFileName = reinterpret_cast<GetModuleFileNameExWFunction>(
            reinterpret_cast<void*>(GetProcAddress(psapi, "GetModuleFileNameExW")));
        if (!getModuleFileName) {
            Warning("Couldn't find GetModuleFileNameExW\n");
            FreeLibrary(psapi);
            return nullptr;
        }
        // The result may have been cut while it comes within one unit of the buffer's
        // end: the buffer doubles and the call repeats.
        DWORD size = 128;
        wchar_t* path = nullptr;
        DWORD length = 0;
        for (;;) {
            wchar_t* grown = static_cast<wchar_t*>(std::realloc(path, size * sizeof(wchar_t)));
            if (!grown) {
                std::free(path);
                FreeLibrary(psapi);
                return nullptr;
            }
            path = grown;
            length = getModuleFileName(GetCurrentProcess(), nullptr, path, size);
            // For example, with size 128, a length of 127 counts as possibly cut; the buffer grows
            // to 256 and the call repeats.
            if (length < size - 1)
                break;
            size *= 2;
        }
        FreeLibrary(psapi);
        if (length == 0) {
            std::free(path);
            Warning("Couldn't locate exe\n");
            return nullptr;
        }
        // The path is cut just after its last backslash, so "C:\\tools\\x.exe" becomes
        // "C:\\tools\\". The directory is kept with its trailing separator.
        int i = static_cast<int>(length) - 1;
        while (i > 0 && path[i] != L'\\')
            --i;
        zelAssert(i > 0);
        path[i + 1] = L'\0';
        // The first call only measures: its byte count includes the terminator, because the length
        // -1 covers the terminating zero.
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
        char* utf8 = bytes > 0 ? static_cast<char*>(std::malloc(static_cast<size_t>(bytes))) : nullptr;
        if (!utf8) {
            std::free(path);
            return nullptr;
        }
        WideCharToMultiByte(CP_UTF8, 0, path, -1, utf8, bytes, nullptr, nullptr);
        std::free(path);
        s_directory = utf8;
        std::free(utf8);
        return s_directory.c_str();
    }

    void DebugOut(const char* text) override
    {
        // The text goes to the debugger's output and to standard output.
        OutputDebugStringA(text);
        WriteStdout(text);
    }

    void DebugBreak() override { ::DebugBreak(); }

    int GetProcessorCount() override
    {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        return static_cast<int>(info.dwNumberOfProcessors);
    }

    // Raises a software exception with the given code, no flags and no arguments.
    void Crash(uint32_t code) override { RaiseException(code, 0, 0, nullptr); }

    bool IsDebuggerPresent() override { return ::IsDebuggerPresent() != FALSE; }

protected:
    // The prefix in the attribute; the screen buffer's attributes from before are back
    // afterwards. Without a console screen buffer the prefix is written plainly.
    void WriteColoredPrefix(const char* prefix, zelConsoleColor color) override
    {
        HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        // Output is flushed before and after the colour change, so buffered text does not come out
        // in the wrong attribute.
        if (output && output != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(output, &info)) {
            std::fflush(stdout);
            SetConsoleTextAttribute(output, ConsoleAttribute(color));
            WriteStdout(prefix);
            std::fflush(stdout);
            SetConsoleTextAttribute(output, info.wAttributes);
        } else {
            WriteStdout(prefix);
        }
    }
};

constinit zelPlatformAppExternalWindows s_app;
}

zelPlatformApp& zelPlatformApp::Get()
{
    return s_app;
}

void zelPlatformApp::SetProgramArgs(int argc, const char* const* argv)
{
    int count = 0;
    // The system's wide parser gives each argument in UTF-16; every one is converted to UTF-8 into
    // the argument list.
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // Both lists come from the one command line; should the system's parser ever split it
    // otherwise than the C runtime's did, argv stands.
    if (!wide || count != argc) {
        if (wide)
            LocalFree(wide);
        SetArgs(argc, argv);
        return;
    }
    zelArray<zelStr>& args = GetArgs();
    // Each converted argument is appended, so the list keeps the command line's order.
    for (int i = 0; i < count; ++i)
        zelWideToUtf8(wide[i], args.Append());
    LocalFree(wide);
}
