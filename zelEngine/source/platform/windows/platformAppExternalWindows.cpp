// The application object of Windows console tools.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platformApp.h"
#include "platform/platformTimer.h"
#include "platform/platformThread.h"
#include "reduda/cvar.h"
#include "reduda/memory/taggedMemory.h"
#include "reduda/parallel/jobSystem.h"
#include "reduda/zelAssert.h"

namespace
{
// Console text attributes of the print family.
enum class zelConsoleAttribute : WORD
{
    Red = 12,
    Yellow = 14,
    Green = 10,
    Blue = 9,
};

void WriteStdout(const char* text)
{
    std::fputs(text, stdout);
}

// The prefix in the attribute; the screen buffer's attributes from before are back for
// " " and the text. Without a console screen buffer the prefix is written plainly.
void WriteColored(const char* prefix, zelConsoleAttribute attribute, const char* text)
{
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (output && output != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(output, &info)) {
        std::fflush(stdout);
        SetConsoleTextAttribute(output, static_cast<WORD>(attribute));
        WriteStdout(prefix);
        std::fflush(stdout);
        SetConsoleTextAttribute(output, info.wAttributes);
    } else {
        WriteStdout(prefix);
    }
    WriteStdout(" ");
    WriteStdout(text);
}

class zelPlatformAppExternalWindows final : public zelPlatformApp
{
public:
    constexpr zelPlatformAppExternalWindows() = default;

    void PreInit() override
    {
        zelPlatformApp::PreInit();
        CoInitializeEx(nullptr, 0);
    }

    void Quit() override { std::exit(0); }

    void Shutdown() override
    {
        m_bQuitting = true;
        zelJobSystem::Get().Shutdown();
        zelCvarManager::Get().Shutdown();
        zelTaggedMemory::Purge(g_heapStatic, __FILE__, __LINE__);
        zelTaggedMemory::Purge(g_heapObject, __FILE__, __LINE__);
        for (FILE** file : {&m_pFile0, &m_pFile1}) {
            if (*file) {
                std::fclose(*file);
                *file = nullptr;
            }
        }
    }

    void Init() override
    {
        zelPlatformThread::Get().Init();
        const zelArray<zelStr>& args = GetArgs();
        const int k = CheckParam("-basepath");
        const char* basePath = nullptr;
        if (k > 0 && static_cast<uint32_t>(k) + 1 < args.Length())
            basePath = args[k + 1].c_str();
        else
            basePath = GetBaseDirectory();
        zf_basepath.Set(basePath ? basePath : "");
        // The base class's step, so that COM is initialised once, right after it.
        zelPlatformApp::PreInit();
        CoInitializeEx(nullptr, 0);
        zelPlatformTimer::Get().Init();
        zelCvarManager::Get().Init();
        zelJobSystem::Get().Init();
        WriteStdout(" ");
        WriteStdout("Reduda initialized...\n");
        WriteStdout(" ");
        WriteStdout("\n------------------------------------------------\n");
        WriteStdout(" ");
        WriteStdout("\n");
    }

    const char* GetBaseDirectory() override
    {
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
        int i = static_cast<int>(length) - 1;
        while (i > 0 && path[i] != L'\\')
            --i;
        zelAssert(i > 0);
        path[i + 1] = L'\0';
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
        OutputDebugStringA(text);
        WriteStdout(text);
    }

    void Print(const char* text) override
    {
        WriteStdout(" ");
        WriteStdout(text);
    }

    void CPrint(zelColor color, const char* text) override
    {
        const auto is = [&](zelColor c) { return std::memcmp(&color, &c, sizeof c) == 0; };
        if (is(zelColorRed))
            WriteColored("...", zelConsoleAttribute::Red, text);
        else if (is(zelColorBlue))
            WriteColored("...", zelConsoleAttribute::Blue, text);
        else if (is(zelColorGreen))
            WriteColored("...", zelConsoleAttribute::Green, text);
        else {
            WriteStdout("...");
            WriteStdout(" ");
            WriteStdout(text);
        }
    }

    void Warning(const char* text) override { WriteColored("!!!", zelConsoleAttribute::Yellow, text); }

    void DevPrint(const char* text) override { WriteColored("...", zelConsoleAttribute::Green, text); }

    [[noreturn]] void Error(const char* text) override
    {
        WriteColored("ERR", zelConsoleAttribute::Red, text);
        // abort flushes no C stream: without this a message sent to a file or pipe is lost.
        std::fflush(stdout);
        std::getchar();
        Abort();
        std::abort();
    }

    void DebugBreak() override { ::DebugBreak(); }

    int GetProcessorCount() override
    {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        return static_cast<int>(info.dwNumberOfProcessors);
    }

    void Abort() override { std::abort(); }

    void Crash(uint32_t code) override { RaiseException(code, 0, 0, nullptr); }

    bool IsDebuggerPresent() override { return ::IsDebuggerPresent() != FALSE; }
};

constinit zelPlatformAppExternalWindows s_app;
}

zelPlatformApp& zelPlatformApp::Get()
{
    return s_app;
}
