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

#include "platform/platformAppExternal.h"

namespace
{
// The console colours of the print family as ANSI foreground codes (bright red,
// yellow, green and blue, the Windows attributes 12, 14, 10 and 9).
int AnsiCode(zelConsoleColor color)
{
    switch (color) {
    case zelConsoleColor::Red: return 91;
    case zelConsoleColor::Yellow: return 93;
    case zelConsoleColor::Green: return 92;
    case zelConsoleColor::Blue: return 94;
    }
    return 0;
}

class zelPlatformAppExternalPosix final : public zelPlatformAppExternal
{
public:
    constexpr zelPlatformAppExternalPosix() = default;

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

    void DebugBreak() override { raise(SIGTRAP); }

    int GetProcessorCount() override
    {
        const long count = sysconf(_SC_NPROCESSORS_ONLN);
        return count > 0 ? static_cast<int>(count) : 1;
    }

    bool IsDebuggerPresent() override
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("TracerPid:", 0) == 0)
                return std::atoi(line.c_str() + std::strlen("TracerPid:")) != 0;
        return false;
    }

protected:
    // The prefix in the colour when standard output is a terminal.
    void WriteColoredPrefix(const char* prefix, zelConsoleColor color) override
    {
        if (isatty(STDOUT_FILENO))
            std::fprintf(stdout, "\x1b[%dm%s\x1b[0m", AnsiCode(color), prefix);
        else
            WriteStdout(prefix);
    }
};

constinit zelPlatformAppExternalPosix s_app;
}

zelPlatformApp& zelPlatformApp::Get()
{
    return s_app;
}

// On POSIX the arguments are the bytes the program was started with.
void zelPlatformApp::SetProgramArgs(int argc, const char* const* argv)
{
    SetArgs(argc, argv);
}
