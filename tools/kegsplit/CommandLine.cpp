/*
 * Stores the process arguments in one function-local static and searches them for exact switch
 * words, never matching index 0, the program path.
 */
#include "CommandLine.h"

#include <cstring>

CommandLine& CommandLine::Instance()
{
    static CommandLine commandLine;
    return commandLine;
}

int FindArg(const char* word)
{
    const CommandLine& line = CommandLine::Instance();
    for (int i = 1; i < line.argc; ++i)
        if (std::strcmp(line.argv[i], word) == 0)
            return i;
    return 0;
}

int FindArgValue(const char* word)
{
    const int i = FindArg(word);
    // An absent word, or a word that is the last argument, has no value after it.
    if (i == 0 || i == CommandLine::Instance().argc - 1)
        return 0;
    return i + 1;
}
