#pragma once
// Starts a program as a process of its own, its standard output and error read together
// (Windows text mode's CR LF read as LF), its standard input empty, optionally in another
// working directory. POSIX can also give it a file-size limit standing in for a full disk
// (SIGXFSZ ignored, so a write past it fails with EFBIG).

#include <string>
#include <vector>

namespace pxartest
{

struct ProgramResult
{
    bool m_bStarted = false;
    std::string m_output;
    bool m_bExited = false;
    int m_iExitCode = -1;
    bool m_bAborted = false;  // ended by abort: SIGABRT on POSIX, the C runtime's status 3 on Windows
};

struct ProgramOptions
{
    std::string m_workingDirectory;  // empty: this process's
    long long m_llFileSizeLimit = -1;  // bytes; -1: none (POSIX only)
};

ProgramResult RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {});

}  // namespace pxartest
