// Runs another program (mapshift, kegsplit, zdbsp) from a test, POSIX builds only.
#pragma once

#include <string>

namespace maptest
{
struct RunResult
{
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// Runs a command line through the shell with both output streams captured.
RunResult RunProgram(const std::string& commandLine);

// Quotes a path for the shell.
std::string ShellQuote(const std::string& text);
}
