// On Windows the C runtime builds argv from the ANSI form of the command line, in which
// every letter outside the code page has already become another letter or '?'. The
// arguments are read from the UTF-16 command line instead and turned into UTF-8 once.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "CommandLine.h"
#include "WindowsPath.h"

CommandLine ProgramCommandLine(int argc, char** argv)
{
    // The command line record points into these for the rest of the run.
    static std::vector<std::string> s_arguments;
    static std::vector<char*> s_pointers;

    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return CommandLine{argc, argv};
    // Both lists come from the one command line; should the system's parser ever split it
    // otherwise than the C runtime's did, argv stands.
    if (count != argc)
    {
        LocalFree(wide);
        return CommandLine{argc, argv};
    }
    s_arguments.clear();
    for (int i = 0; i < count; ++i)
        s_arguments.push_back(WideToUtf8(wide[i]));
    LocalFree(wide);
    s_pointers.clear();
    for (std::string& argument : s_arguments)
        s_pointers.push_back(argument.data());
    s_pointers.push_back(nullptr);
    return CommandLine{count, s_pointers.data()};
}
