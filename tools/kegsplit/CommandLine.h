// The program's arguments, stored by main before anything else runs, and the two
// switch searches over them. Index 0, the program path, is never matched.
#pragma once

struct CommandLine
{
    int argc = 0;
    char** argv = nullptr;

    static CommandLine& Instance();
};

// Lowest index i in 1..argc-1 whose argument equals `word` exactly; 0 when absent.
int FindArg(const char* word);
// FindArg(word) + 1, or 0 when the word is absent or is the last argument.
int FindArgValue(const char* word);
