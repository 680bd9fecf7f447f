// The application object of console tools on POSIX systems: the Windows console tool's
// behaviour without COM. Colours are ANSI sequences, written only when standard output
// is a terminal; the executable's directory comes from /proc/self/exe and is given with
// the engine's separator '\'.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/platformApp.h"
#include "platform/platformTimer.h"
#include "platform/platformThread.h"
#include "reduda/cvar.h"
#include "reduda/memory/taggedMemory.h"
#include "reduda/parallel/jobSystem.h"

namespace
{
// The console colours of the print family as ANSI foreground codes (bright red,
// yellow, green and blue, the Windows attributes 12, 14, 10 and 9).
enum class zelAnsiColor : int
{
    Red = 91,
    Yellow = 93,
    Green = 92,
    Blue = 94,
};

void WriteStdout(const char* text)
{
    std::fputs(text, stdout);
}

// The prefix in the colour when standard output is a terminal; then " " and the text
// in the colours that were set before.
void WriteColored(const char* prefix, zelAnsiColor color, const char* text)
{
    if (isatty(STDOUT_FILENO)) {
        std::fprintf(stdout, "\x1b[%dm%s\x1b[0m", static_cast<int>(color), prefix);
    } else {
        WriteStdout(prefix);
    }
    WriteStdout(" ");
    WriteStdout(text);
}

class zelPlatformAppExternalPosix final : public zelPlatformApp
{
public:
    constexpr zelPlatformAppExternalPosix() = default;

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
        zelPlatformApp::PreInit();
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
        static std::string s_directory;
        std::string path(128, '\0');
        for (;;) {
            const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
            if (length <= 0) {
                Warning("Couldn't locate exe\n");
                return nullptr;
            }
            if (static_cast<size_t>(length) < path.size()) {
                path.resize(static_cast<size_t>(length));
                break;
            }
            path.resize(path.size() * 2);
        }
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            Warning("Couldn't locate exe\n");
            return nullptr;
        }
        path.resize(slash + 1);
        for (char& c : path)
            if (c == '/')
                c = '\\';
        s_directory = path;
        return s_directory.c_str();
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
            WriteColored("...", zelAnsiColor::Red, text);
        else if (is(zelColorBlue))
            WriteColored("...", zelAnsiColor::Blue, text);
        else if (is(zelColorGreen))
            WriteColored("...", zelAnsiColor::Green, text);
        else {
            WriteStdout("...");
            WriteStdout(" ");
            WriteStdout(text);
        }
    }

    void Warning(const char* text) override { WriteColored("!!!", zelAnsiColor::Yellow, text); }

    void DevPrint(const char* text) override { WriteColored("...", zelAnsiColor::Green, text); }

    [[noreturn]] void Error(const char* text) override
    {
        WriteColored("ERR", zelAnsiColor::Red, text);
        // abort flushes no C stream: without this a message sent to a file or pipe is lost.
        std::fflush(stdout);
        std::getchar();
        Abort();
        std::abort();
    }

    void DebugBreak() override { raise(SIGTRAP); }

    int GetProcessorCount() override
    {
        const long count = sysconf(_SC_NPROCESSORS_ONLN);
        return count > 0 ? static_cast<int>(count) : 1;
    }

    void Abort() override { std::abort(); }

    bool IsDebuggerPresent() override
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("TracerPid:", 0) == 0)
                return std::atoi(line.c_str() + std::strlen("TracerPid:")) != 0;
        return false;
    }
};

constinit zelPlatformAppExternalPosix s_app;
}

zelPlatformApp& zelPlatformApp::Get()
{
    return s_app;
}
