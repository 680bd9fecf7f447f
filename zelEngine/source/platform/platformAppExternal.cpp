/*
 * Gives the console tools' application object its shared behaviour. Init reads the base path, runs
 * PreInit and then starts the timer, the console variables and the job system. Shutdown stops the
 * job system and console variables, purges two heaps and closes both files. Every print goes to
 * standard output after a single space. Coloured lines go through WriteColored, which asks the
 * platform class to write the prefix. Error prints its message, flushes, waits for a key and ends
 * the process.
 */
#include "platform/platformAppExternal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platformThread.h"
#include "platform/platformTimer.h"
#include "reduda/cvar.h"
#include "reduda/memory/taggedMemory.h"
#include "reduda/parallel/jobSystem.h"

void zelPlatformAppExternal::WriteStdout(const char* text)
{
    std::fputs(text, stdout);
}

void zelPlatformAppExternal::WriteColored(const char* prefix, zelConsoleColor color, const char* text)
{
    WriteColoredPrefix(prefix, color);
    WriteStdout(" ");
    WriteStdout(text);
}

void zelPlatformAppExternal::Quit()
{
    // exit(0) runs static destructors and atexit handlers, but Shutdown is not called on this
    // path.
    std::exit(0);
}

void zelPlatformAppExternal::Shutdown()
{
    // Set first, so IsQuitting already reports true while the subsystems below stop.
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

void zelPlatformAppExternal::Init()
{
    zelPlatformThread::Get().Init();
    const zelArray<zelStr>& args = GetArgs();
    const int k = CheckParam("-basepath");
    const char* basePath = nullptr;
    // The argument after "-basepath" wins over the platform's directory. A trailing "-basepath"
    // with nothing after it falls back to GetBaseDirectory, and a null result is stored as "".
    if (k > 0 && static_cast<uint32_t>(k) + 1 < args.Length())
        basePath = args[k + 1].c_str();
    else
        basePath = GetBaseDirectory();
    zf_basepath.Set(basePath ? basePath : "");
    // The platform's PreInit: the base class's step and whatever the platform adds to it.
    PreInit();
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

void zelPlatformAppExternal::Print(const char* text)
{
    WriteStdout(" ");
    WriteStdout(text);
}

void zelPlatformAppExternal::CPrint(zelColor color, const char* text)
{
    // The comparison covers all four bytes, alpha included: {255,0,0,128} is not red and prints
    // with the plain prefix.
    const auto is = [&](zelColor c) { return std::memcmp(&color, &c, sizeof c) == 0; };
    if (is(zelColorRed))
        WriteColored("...", zelConsoleColor::Red, text);
    else if (is(zelColorBlue))
        WriteColored("...", zelConsoleColor::Blue, text);
    else if (is(zelColorGreen))
        WriteColored("...", zelConsoleColor::Green, text);
    else {
        WriteStdout("...");
        WriteStdout(" ");
        WriteStdout(text);
    }
}

void zelPlatformAppExternal::Warning(const char* text)
{
    WriteColored("!!!", zelConsoleColor::Yellow, text);
}

void zelPlatformAppExternal::DevPrint(const char* text)
{
    WriteColored("...", zelConsoleColor::Green, text);
}

void zelPlatformAppExternal::Error(const char* text)
{
    WriteColored("ERR", zelConsoleColor::Red, text);
    // abort flushes no C stream: without this a message sent to a file or pipe is lost.
    std::fflush(stdout);
    // Reads one character so the message stays on screen until a key is pressed; at end of input
    // it returns at once.
    std::getchar();
    Abort();
    // Reached only if an override of Abort returns.
    std::abort();
}

void zelPlatformAppExternal::Abort()
{
    std::abort();
}
