// The program's arguments, stored by main before anything else runs, and the two
// switch searches over them. Index 0, the program path, is never matched.
#pragma once

struct CommandLine
{
    int argc = 0;
    char** argv = nullptr;

    static CommandLine& Instance();
};

// The arguments main was given, in the form every path of the program takes: UTF-8.
// On POSIX they are argv itself. On Windows argv holds the ANSI code page's copy of the
// command line, which has lost every letter outside that code page; the arguments are
// read from the UTF-16 command line instead and kept for the rest of the run.
// generic/ and windows/ implement it.
CommandLine ProgramCommandLine(int argc, char** argv);

// Lowest index i in 1..argc-1 whose argument equals `word` exactly; 0 when absent.
int FindArg(const char* word);
// FindArg(word) + 1, or 0 when the word is absent or is the last argument.
int FindArgValue(const char* word);
